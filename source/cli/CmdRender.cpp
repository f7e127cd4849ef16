#include "CliStreams.h"
#include "CliWorkspace.h"
#include "Commands.h"
#include "PngWriter.h"
#include "TiledMap.h"

namespace {

constexpr std::string_view TmxEnding[] = {".tmx"};

constexpr TOption Options[] = {
    {"--out",
     "PICTURE.bmp",
     "write the 1024 x 1024 map as an 8-bit BMP (PNG when the name ends in .png)",
     false,
     {},
     PictureEndings},
    {"--tmx",
     "MAP.tmx",
     "write the map for Tiled, with its tileset beside it as MAP_tiles.png",
     false,
     {},
     TmxEnding},
    {"--vram", "FILE", "read tiles and tilemap from a VRAM image (at least 65,536 bytes)"},
    {"--tilemap", "FILE", "read the tilemap (at least 16,384 bytes)"},
    {"--palette", "FILE", "read the palette (at least 512 bytes)"},
};

constexpr std::string_view OutputOptions[] = {"--out", "--tmx"};

// The tileset picture beside the map, in the map's folder.
std::string TilesetPath(const std::string& map) {
    const std::size_t slash = map.rfind('/');
    return (slash == std::string::npos ? std::string() : map.substr(0, slash + 1)) +
           TiledTilesetFileName(map);
}

int RunRender(const TArguments& arguments) {
    const std::string* out = arguments.Find("--out");
    const std::string* tmx = arguments.Find("--tmx");
    if (!out && !tmx) throw TUsageError("render needs --out PICTURE.bmp or --tmx MAP.tmx");
    if (tmx && *tmx == StandardStream) throw TUsageError("--tmx writes two files, not standard output");
    std::vector<TNamedFile> outputs = NamedFiles(arguments, OutputOptions);
    if (tmx) outputs.push_back({"the tileset of --tmx", TilesetPath(*tmx)});
    CheckFiles(NamedFiles(arguments, DataFileOptions), outputs);
    TMode7Data data;
    LoadDataFiles(data, arguments);
    data.RenderTilemap();
    data.ApplyPalette(data.MapPicture);
    std::vector<TFileReplacement> files;
    if (out) files.push_back({*out, EncodePictureFile(*out, data.MapPicture)});
    if (tmx) {
        TTiledExport tiled = ExportTiledMap(data, TiledTilesetFileName(*tmx));
        files.push_back({*tmx, std::move(tiled.Map)});
        files.push_back({TilesetPath(*tmx), std::move(tiled.Tileset)});
    }
    WriteOutputs(files);
    return 0;
}

} // namespace

const TCommand RenderCommand{
    "render",
    {},
    "Draws the map from Mode 7 data, as the window shows it after loading the same files. Starts from\n"
    "the fresh workspace (zero tiles and tilemap, the default palette) and loads the files named in\n"
    "the order VRAM image, tilemap, palette; a file shorter than its format is refused. Bytes past\n"
    "a format's size are ignored. A picture whose name ends in .png is an 8-bit palette PNG with the\n"
    "palette in console colours (each 5-bit channel c as c * 8 + c / 4).\n"
    "--tmx writes the map for the Tiled map editor: 128 x 128 cells of 8 x 8 tiles in one layer,\n"
    "its tileset the 256 tiles in slot order (16 x 16 tiles) as a palette PNG beside it in the same\n"
    "colours. Tiled draws it as --out does; convert reads it back to the same tiles, tilemap and\n"
    "palette.",
    Options,
    RunRender,
};
