#include "CliStreams.h"
#include "CliWorkspace.h"
#include "Commands.h"
#include "PngWriter.h"

namespace {

constexpr TOption Options[] = {
    {"--out",
     "PICTURE.bmp",
     "write the 1024 x 1024 map as an 8-bit BMP (PNG when the name ends in .png)",
     true,
     {},
     PictureEndings},
    {"--vram", "FILE", "read tiles and tilemap from a VRAM image (at least 65,536 bytes)"},
    {"--tilemap", "FILE", "read the tilemap (at least 16,384 bytes)"},
    {"--palette", "FILE", "read the palette (at least 512 bytes)"},
};

constexpr std::string_view OutputOptions[] = {"--out"};

int RunRender(const TArguments& arguments) {
    CheckFiles(NamedFiles(arguments, DataFileOptions), NamedFiles(arguments, OutputOptions));
    TMode7Data data;
    LoadDataFiles(data, arguments);
    data.RenderTilemap();
    data.ApplyPalette(data.MapPicture);
    const std::string& out = *arguments.Find("--out");
    WriteOutputs({{out, EncodePictureFile(out, data.MapPicture)}});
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
    "palette in console colours (each 5-bit channel c as c * 8 + c / 4).",
    Options,
    RunRender,
};
