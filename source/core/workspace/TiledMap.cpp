/*
 * Carries a tile map into the workspace and out again. On import the parsed layout names a PNG,
 * whose grid of tiles is worked out so that the map's ids can be turned into tile numbers within
 * it. Then an image marked by the export is copied slot for slot, while others are drawn into one
 * large palette picture that the workspace reduces to tiles. Either route changes the workspace in
 * its last step, after the checks here have passed. Export writes the tile image and an XML map
 * with the mark that selects the first route.
 */
#include "TiledMap.h"

#include "Error.h"
#include "FileIO.h"
#include "HalftonePalette.h"
#include "Mode7Formats.h"
#include "PngReader.h"
#include "PngWriter.h"
#include "TiledParts.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>
#include <unordered_map>

namespace {

constexpr int Side = TMode7Data::CellSide;
constexpr int BankColumns = 16; // the exported tileset: 16 x 16 tiles

// The tileset image as colour indices with the colours they stand for.
struct TTilesetImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Indices; // or, for a true-colour image, empty
    TPalette Colors{};
    int ColorCount = 0;
    // True when the indices came from the file itself; it stays false after IndexColours has
    // filled Indices.
    bool Indexed = false;
    std::vector<std::uint8_t> Rgba; // a true-colour image's pixels
};

TTilesetImage ReadTilesetImage(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    if (!IsPng(bytes)) TiledRefuse("the tileset image \"" + name + "\" is not a PNG picture");
    // The picture's full size, from its header, so that a tileset wider than what is decoded is
    // refused rather than cut.
    const auto be32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
               static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    // be32 reads bytes 16 to 23, the width and height in a PNG header, so 24 bytes must be there
    // first.
    if (bytes.size() < 24) TiledRefuse("the tileset image \"" + name + "\" is cut short");
    const std::uint32_t width = be32(16);
    const std::uint32_t height = be32(20);
    if (width > TRgbaPicture::MaxSide || height > TRgbaPicture::MaxSide)
        TiledRefuse("the tileset image \"" + name + "\" is " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels; at most 1024 x 1024 are read");
    TTilesetImage image;
    try {
        TIndexedPng png;
        if (ReadIndexedPng(std::span(bytes), png)) {
            image.Width = png.Width;
            image.Height = png.Height;
            image.Indices = std::move(png.Indices);
            image.Colors = png.Colors;
            image.ColorCount = png.ColorCount;
            image.Indexed = true;
            return image;
        }
        TRgbaPicture rgba = ReadPngRgba(std::span(bytes));
        image.Width = rgba.Width;
        image.Height = rgba.Height;
        image.Rgba = std::move(rgba.Pixels);
    } catch (const TError& error) {
        TiledRefuse("the tileset image \"" + name + "\": " + error.what());
    }
    return image;
}

// Where tile id t of the tileset lies in its image.
struct TTileGrid {
    int Columns = 0;
    int Count = 0;
    int Margin = 0;
    int Spacing = 0;

    // Tiles run left to right, then down. With 5 columns, margin 1 and spacing 2, tile 7 is in
    // column 2 of row 1: X is 1 + 2 * 10 = 21 and Y is 1 + 1 * 10 = 11. Columns must not be 0,
    // which Grid sees to.
    int X(int t) const { return Margin + t % Columns * (Side + Spacing); }
    int Y(int t) const { return Margin + t / Columns * (Side + Spacing); }
};

TTileGrid Grid(const TTiledTileset& tileset, const TTilesetImage& image) {
    if (tileset.TileWidth != Side || tileset.TileHeight != Side)
        TiledRefuse("the tileset's tiles are " + std::to_string(tileset.TileWidth) + " x " +
                    std::to_string(tileset.TileHeight) + " pixels; Mode 7 tiles are 8 x 8");
    // As Tiled does, the grid comes from the image itself.
    TTileGrid grid{0, 0, tileset.Margin, tileset.Spacing};
    // A row of n tiles has n - 1 gaps, so adding one gap makes its length a multiple of 8 plus the
    // spacing: 50 pixels with margin 1 and spacing 2 give (50 - 2 + 2) / 10 = 5 tiles. The 0 for
    // short lengths keeps two negative counts from multiplying into a positive Count.
    const auto fit = [&](int size) {
        return size - 2 * grid.Margin + grid.Spacing < Side
                   ? 0
                   : (size - 2 * grid.Margin + grid.Spacing) / (Side + grid.Spacing);
    };
    grid.Columns = fit(image.Width);
    grid.Count = grid.Columns * fit(image.Height);
    if (grid.Count == 0) TiledRefuse("the tileset image holds no whole 8 x 8 tile");
    return grid;
}

// Each cell's tile id in the tileset, or -1 for an empty cell; refuses flipped tiles and ids out of range.
std::vector<int> LocalIds(const TTiledLayout& layout, const TTileGrid& grid) {
    std::vector<int> ids(layout.Gids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::uint32_t gid = layout.Gids[i];
        const auto where = [&] {
            return "cell " + std::to_string(i % static_cast<std::size_t>(layout.Columns)) + ", " +
                   std::to_string(i / static_cast<std::size_t>(layout.Columns));
        };
        // Tested before the range, as the flip bits are part of the number and could otherwise
        // make it look out of range.
        if (gid & TiledFlipBits)
            TiledRefuse(where() + " holds a flipped or rotated tile; Mode 7 tiles cannot be flipped");
        if (gid == 0) {
            ids[i] = -1;
            continue;
        }
        // The first comparison keeps the unsigned subtraction from wrapping. With FirstGid 1 and
        // 256 tiles, id 256 is tile 255 and id 257 is refused. The empty cell's 0 has to be dealt
        // with before this test, which would refuse it.
        if (gid < layout.Tileset.FirstGid ||
            gid - layout.Tileset.FirstGid >= static_cast<std::uint32_t>(grid.Count))
            TiledRefuse(where() + " holds the tile id " + std::to_string(gid) +
                        ", out of range (the tileset holds " + std::to_string(grid.Count) + " tiles from " +
                        std::to_string(layout.Tileset.FirstGid) + ")");
        ids[i] = static_cast<int>(gid - layout.Tileset.FirstGid);
    }
    return ids;
}

// A true-colour image's pixels as indices of the distinct console colours of the tiles used, in
// the order of those tiles.
void IndexColours(TTilesetImage& image, const TTileGrid& grid, const std::vector<int>& ids) {
    // Marks the tiles in use, so colours that appear only in other tiles neither take an index nor
    // count towards the limit.
    std::vector<bool> used(static_cast<std::size_t>(grid.Count));
    for (const int id : ids)
        if (id >= 0) used[static_cast<std::size_t>(id)] = true;
    image.Indices.assign(static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height), 0);
    std::unordered_map<std::uint16_t, std::uint8_t> index;
    int distinct = 0;
    for (int t = 0; t < grid.Count; ++t) {
        if (!used[static_cast<std::size_t>(t)]) continue;
        for (int r = 0; r < Side; ++r)
            for (int c = 0; c < Side; ++c) {
                const std::size_t at =
                    static_cast<std::size_t>(grid.Y(t) + r) * static_cast<std::size_t>(image.Width) +
                    static_cast<std::size_t>(grid.X(t) + c);
                const TColorEntry colour{image.Rgba[at * 4 + 2], image.Rgba[at * 4 + 1], image.Rgba[at * 4],
                                         0};
                // Keyed by the encoded colour, so pixels that differ in the picture but encode
                // alike share one index, with the first one seen kept as the colour. The fourth
                // byte of a pixel is not read, so transparency has no effect.
                const auto [it, fresh] = index.try_emplace(EncodeColor(colour), 0);
                if (fresh) {
                    // Counting goes on past the limit so that the refusal can give the full
                    // number. Indices then wrap, from 256 to 0, but the refusal after the loop
                    // comes before they are used.
                    if (distinct < TMode7Data::TileSlots)
                        image.Colors[static_cast<std::size_t>(distinct)] = colour;
                    it->second = static_cast<std::uint8_t>(distinct);
                    ++distinct;
                }
                image.Indices[at] = it->second;
            }
    }
    if (distinct > TMode7Data::TileSlots)
        TiledRefuse("the tiles the map uses hold " + std::to_string(distinct) +
                    " console colours, more than the palette's 256; \"tarnwick-cli fit\" reduces a picture's "
                    "colours");
    image.ColorCount = distinct;
}

// Points at the first of Side indices in row r of tile t; the next row lies image.Width further
// on. Indices must be filled, so a true-colour image has to go through IndexColours first.
const std::uint8_t* TilePixel(const TTilesetImage& image, const TTileGrid& grid, int t, int r) {
    return image.Indices.data() +
           static_cast<std::size_t>(grid.Y(t) + r) * static_cast<std::size_t>(image.Width) +
           static_cast<std::size_t>(grid.X(t));
}

// Our own export: tile ids are slots, the image's palette is the workspace's.
bool KeepsTileNumbers(const TTiledLayout& layout, const TTilesetImage& image, const TTileGrid& grid) {
    // The mark alone is not enough, since the image may have been changed after the export: a
    // true-colour copy or another grid takes the ordinary route.
    return layout.Tileset.KeepsTileNumbers && image.Indexed && grid.Count == TMode7Data::TileSlots &&
           grid.Columns == BankColumns && grid.Margin == 0 && grid.Spacing == 0;
}

void ImportSlots(TMode7Data& data, const TTilesetImage& image, const TTileGrid& grid,
                 const std::vector<int>& ids, const TTiledLayout& layout) {
    // Works on a copy, so an exception on the way leaves data as it was.
    TMode7Data result = data;
    for (int t = 0; t < TMode7Data::TileSlots; ++t)
        for (int r = 0; r < Side; ++r)
            std::memcpy(result.Tiles.data() + static_cast<std::size_t>(t * TMode7Data::TileBytes + r * Side),
                        TilePixel(image, grid, t, r), Side);
    result.Tilemap.fill(0);
    std::bitset<TMode7Data::TileSlots> used;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The tilemap is MapCells wide whatever the width of the map. In a map 32 wide, index 33
        // is row 1, column 1, which is cell 128 + 1 = 129.
        const std::size_t cell = i / static_cast<std::size_t>(layout.Columns) * TMode7Data::MapCells +
                                 i % static_cast<std::size_t>(layout.Columns);
        // An empty cell, -1, becomes slot 0, as a tilemap cell has no value for empty.
        result.Tilemap[cell] = static_cast<std::uint8_t>(std::max(ids[i], 0));
        used.set(result.Tilemap[cell]);
    }
    std::copy(image.Colors.begin(), image.Colors.begin() + image.ColorCount, result.Palette.begin());
    result.TileCount = static_cast<std::int32_t>(used.count());
    result.RenderTilemap();
    result.ApplyPalette(result.MapPicture);
    data = std::move(result);
}

} // namespace

void ImportTiledMap(TMode7Data& data, std::span<const std::uint8_t> map, const TTiledFileLoader& load) {
    // The content decides between JSON and XML, not the file's name, so a wrong ending does no
    // harm here.
    const TTiledLayout layout = TiledStartsWith(map, '{') ? ParseTmj(map, load) : ParseTmx(map, load);
    TTilesetImage image = ReadTilesetImage(load(layout.Tileset.Image), layout.Tileset.Image);
    const TTileGrid grid = Grid(layout.Tileset, image);
    const std::vector<int> ids = LocalIds(layout, grid);
    if (KeepsTileNumbers(layout, image, grid)) return ImportSlots(data, image, grid, ids, layout);
    // TilePixel reads Indices, which a true-colour image does not have yet.
    if (!image.Indexed) IndexColours(image, grid, ids);

    // The map drawn from its tiles as a palette picture, which the import then reduces.
    TIndexedPng picture;
    picture.Width = layout.Columns * Side;
    picture.Height = layout.Rows * Side;
    picture.Colors = image.Colors;
    picture.ColorCount = image.ColorCount;
    // The palette may hold no exact black, so its nearest entry is used. Filling the picture with
    // that entry lets the loop below skip empty cells.
    const std::uint8_t black = NearestColorIndex(
        std::span(image.Colors.data(), static_cast<std::size_t>(image.ColorCount)), TColorEntry{});
    picture.Indices.assign(static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height),
                           black);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] < 0) continue;
        const std::size_t x = i % static_cast<std::size_t>(layout.Columns) * Side;
        const std::size_t y = i / static_cast<std::size_t>(layout.Columns) * Side;
        for (int r = 0; r < Side; ++r)
            std::memcpy(picture.Indices.data() +
                            (y + static_cast<std::size_t>(r)) * static_cast<std::size_t>(picture.Width) + x,
                        TilePixel(image, grid, ids[i], r), Side);
    }
    data.ImportPalettePicture(picture);
}

void ImportTiledMapFile(TMode7Data& data, const std::string& path) {
    const TFileHead map = ReadFileHead(path, MaxTiledFileBytes + 1);
    const auto tooLarge = [](const std::string& name) {
        TiledRefuse("\"" + name + "\" is larger than " + std::to_string(MaxTiledFileBytes >> 20) + " MiB");
    };
    if (map.Size > MaxTiledFileBytes) tooLarge(path);
    ImportTiledMap(data, map.Bytes, [&](const std::string& name) {
        // Names arrive relative to the map's folder: with path "maps/level.tmx", the name
        // "tiles/a.png" opens "maps/tiles/a.png".
        const std::string full = TiledPath(path, name);
        try {
            // Pictures are bounded by their reader; other files by the same bound as the map. Only
            // regular files: a name in a map must not hold the reader on a pipe or read a device.
            TFileHead file = ReadRegularFileHead(full, MaxTiledFileBytes + 1);
            if (file.Size > MaxTiledFileBytes) tooLarge(name);
            return std::move(file.Bytes);
        } catch (const TError& error) {
            // tooLarge throws inside this try; its refusal goes on unchanged instead of being
            // wrapped in a second message.
            if (error.Kind() == ErrorKind::TiledMap) throw;
            TiledRefuse("\"" + name + "\", which the map names, cannot be read: " + error.what());
        }
    });
}

bool IsTiledMapFileName(const std::string& path) {
    return HasFileEnding(path, ".tmx") || HasFileEnding(path, ".tmj");
}

std::string TiledTilesetFileName(const std::string& mapPath) {
    // The folder goes first, so a dot in its name is not taken for an ending. A name such as
    // ".tmx" keeps its leading dot, and "a.b.tmx" gives "a.b_tiles.png".
    const std::size_t slash = mapPath.rfind('/');
    std::string name = slash == std::string::npos ? mapPath : mapPath.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name + "_tiles.png";
}

TTiledExport ExportTiledMap(const TMode7Data& data, const std::string& tilesetName) {
    TTiledExport files;
    TIndexedPicture bank;
    bank.SetSize(BankColumns * Side, BankColumns * Side);
    bank.ColorTable = data.Palette;
    // Tile 17 is column 1 of row 1, so its top left pixel is at 8, 8. ImportSlots relies on this
    // order to read the slots back by tile number.
    for (int t = 0; t < TMode7Data::TileSlots; ++t)
        for (int r = 0; r < Side; ++r)
            std::memcpy(bank.Row(t / BankColumns * Side + r) + t % BankColumns * Side,
                        data.Tiles.data() + static_cast<std::size_t>(t * TMode7Data::TileBytes + r * Side),
                        Side);
    files.Tileset = EncodePng8(bank);

    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node map = document.append_child("map");
    const auto set = [](pugi::xml_node node, const char* name, auto value) {
        node.append_attribute(name) = value;
    };
    set(map, "version", "1.10");
    set(map, "orientation", "orthogonal");
    set(map, "renderorder", "right-down");
    set(map, "width", TMode7Data::MapCells);
    set(map, "height", TMode7Data::MapCells);
    set(map, "tilewidth", Side);
    set(map, "tileheight", Side);
    set(map, "infinite", 0);
    set(map, "nextlayerid", 2);
    set(map, "nextobjectid", 1);
    pugi::xml_node tileset = map.append_child("tileset");
    set(tileset, "firstgid", 1);
    set(tileset, "name", "Mode 7 tiles");
    set(tileset, "tilewidth", Side);
    set(tileset, "tileheight", Side);
    set(tileset, "tilecount", TMode7Data::TileSlots);
    set(tileset, "columns", BankColumns);
    // KeepsTileNumbers asks for this mark; without it a later import would reduce the picture anew
    // and could number the tiles differently.
    pugi::xml_node property = tileset.append_child("properties").append_child("property");
    set(property, "name", TiledTileNumbersProperty);
    set(property, "type", "bool");
    set(property, "value", "true");
    pugi::xml_node image = tileset.append_child("image");
    set(image, "source", tilesetName.c_str());
    set(image, "width", BankColumns * Side);
    set(image, "height", BankColumns * Side);
    pugi::xml_node layer = map.append_child("layer");
    set(layer, "id", 1);
    set(layer, "name", "Tilemap");
    set(layer, "width", TMode7Data::MapCells);
    set(layer, "height", TMode7Data::MapCells);
    pugi::xml_node csv = layer.append_child("data");
    set(csv, "encoding", "csv");
    std::string text = "\n";
    // A cell takes at most four characters, "256,", and each row one line break; the comma that
    // the last cell lacks makes room for the opening line break.
    text.reserve(TMode7Data::CellCount * 4 + TMode7Data::MapCells);
    for (int cell = 0; cell < TMode7Data::CellCount; ++cell) {
        // Ids start at the firstgid of 1, as 0 would mean an empty cell: slot 0 is written as 1
        // and slot 255 as 256. The sum is an int, so it does not wrap at 255.
        text += std::to_string(data.Tilemap[static_cast<std::size_t>(cell)] + 1);
        if (cell + 1 < TMode7Data::CellCount) text += ',';
        if (cell % TMode7Data::MapCells == TMode7Data::MapCells - 1) text += '\n';
    }
    csv.text().set(text.c_str());

    std::ostringstream out;
    document.save(out, " ", pugi::format_default, pugi::encoding_utf8);
    const std::string xml = out.str();
    files.Map.assign(xml.begin(), xml.end());
    return files;
}
