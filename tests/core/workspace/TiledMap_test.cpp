/*
 * Checks the import of Tiled maps into a Mode 7 workspace, and the export back, against small maps
 * put together in memory. The helpers write one 3 x 2 map as XML or JSON text beside a PNG
 * tileset, and a loader over a path table stands in for the disk. One table holds forms that must
 * all give the same cells, tiles and palette; another holds bad maps, each with a part of the
 * error expected, which must leave the workspace as it was. The later tests send workspaces
 * through the export and back, and use real files for relative paths, pipes, devices and the size
 * bound.
 */
#include "CaughtError.h"
#include "Mode7Formats.h"
#include "RandomWorkspace.h"
#include "TempDir.h"
#include "TiledFixtures.h"
#include "TiledMap.h"
#include "Workspace.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace tiled_fixtures;

// Eight colours, none black, so that the black of empty cells is the nearest entry (index 2).
const std::vector<std::array<std::uint8_t, 3>> Colours = {{200, 40, 40},   {40, 200, 40}, {16, 8, 8},
                                                          {240, 240, 240}, {40, 40, 200}, {120, 0, 120},
                                                          {0, 120, 120},   {248, 200, 0}};

// Four tiles in a 2 x 2 grid, with margin pixels around and between when asked: tile t pixel
// (c, r) has colour (t * 3 + r + c * (t + 1)) % 8.
int TilePixel(int t, int c, int r) {
    // The colour step along a row is t + 1 and the first pixel is t * 3, so the tiles differ from
    // each other: pixel (0, 0) is 0, 3, 6 and 1 for tiles 0 to 3. Steps along c and r also differ
    // for tiles 1 to 3, so swapped rows and columns would show there.
    return (t * 3 + r + c * (t + 1)) % 8;
}

TPngFile TilesetPicture(int margin, int spacing, bool palette) {
    TPngFile png;
    // Two tiles of 8 pixels, one gap between them and a margin on both sides: margin 2 and spacing
    // 1 give 4 + 16 + 1 = 21, the size that the MarginAndSpacing case writes in its map.
    png.Width = png.Height = static_cast<std::uint32_t>(2 * margin + 16 + spacing);
    // PNG colour type 3 is indexed, with one sample a pixel; type 2 is true colour, with three.
    // The samples pushed below must keep to this choice.
    png.ColorType = palette ? 3 : 2;
    png.Palette = Colours;
    for (std::uint32_t y = 0; y < png.Height; ++y)
        for (std::uint32_t x = 0; x < png.Width; ++x) {
            // Pixels outside the tiles keep colour 5. A reader that ignored the margin would take
            // tile 0 from here and find 5 at its first pixel, where TilePixel gives 0.
            int index = 5;
            const int gx = static_cast<int>(x) - margin;
            const int gy = static_cast<int>(y) - margin;
            const int step = 8 + spacing;
            // The signs are tested first because the remainder of a negative number would pass the
            // "< 8" tests. The remainder drops the gap and the quotient drops the far margin: with
            // margin 2 and spacing 1, gx 17 is 9 + 8 and so in a gap, while gx 18 gives quotient
            // 2, past the second tile.
            if (gx >= 0 && gy >= 0 && gx % step < 8 && gy % step < 8 && gx / step < 2 && gy / step < 2)
                index = TilePixel(gy / step * 2 + gx / step, gx % step, gy % step);
            if (palette) {
                png.Samples.push_back(static_cast<std::uint16_t>(index));
            } else {
                // True-colour samples go in as red, green, blue, the order in which Colours holds
                // them.
                for (const std::uint8_t channel : Colours[static_cast<std::size_t>(index)])
                    png.Samples.push_back(channel);
            }
        }
    return png;
}

// The map: 3 x 2 cells, tile ids from firstgid 1, one empty cell.
const std::vector<std::uint32_t> Gids = {1, 2, 1, 4, 0, 3};

// Writes Gids as the data element of a layer. The compression matters for base64 alone; the XML
// and CSV forms return before it is looked at.
std::string Layer(const std::string& encoding, const std::string& compression) {
    std::string data;
    if (encoding == "xml") {
        // An empty cell is a tile element without a gid, so this form also checks that an absent
        // gid is read as 0.
        for (const std::uint32_t gid : Gids)
            data += gid ? "<tile gid=\"" + std::to_string(gid) + "\"/>" : "<tile/>";
        return "<data>" + data + "</data>";
    }
    if (encoding == "csv") return "<data encoding=\"csv\">" + Csv(Gids) + "</data>";
    std::vector<std::uint8_t> bytes = LittleEndianIds(Gids);
    // The second argument follows zlib's window bits: 15 writes a zlib header, and 15 + 16 = 31 a
    // gzip one.
    if (compression == "zlib") bytes = Deflate(bytes, 15);
    if (compression == "gzip") bytes = Deflate(bytes, 31);
    // The text is set on a line of its own with spaces around it, so the reader has to pass over
    // white space before and after the base64.
    return "<data encoding=\"base64\"" + (compression.empty() ? "" : " compression=\"" + compression + "\"") +
           ">\n   " + Base64(bytes) + "\n  </data>";
}

// Starts in the middle of a tileset's opening tag and closes that tag before the image. The caller
// writes "<tileset" with its own attributes in front, and "</tileset>" behind.
std::string TsxBody(const std::string& image) {
    return "tilewidth=\"8\" tileheight=\"8\" tilecount=\"4\" columns=\"2\"><image source=\"" + image +
           "\" width=\"16\" height=\"16\"/>";
}

// The tileset text goes in as it stands, before the layer, so cases can pass further elements with
// it: a second tileset, or an object group.
std::string Tmx(const std::string& layer, const std::string& tileset, const std::string& mapAttributes = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.10\" orientation=\"orthogonal\" "
           "renderorder=\"right-down\" width=\"3\" height=\"2\" tilewidth=\"8\" tileheight=\"8\" "
           "infinite=\"0\"" +
           mapAttributes + ">\n " + tileset +
           "\n <layer id=\"1\" name=\"ground\" width=\"3\" height=\"2\">\n  " + layer +
           "\n </layer>\n</map>\n";
}

std::string EmbeddedTileset(const std::string& image = "tiles.png") {
    return "<tileset firstgid=\"1\" name=\"t\" " + TsxBody(image) + "</tileset>";
}

std::string Tmj(const std::string& layer, const std::string& tileset) {
    return R"({"compressionlevel":-1,"height":2,"infinite":false,"layers":[)" + layer +
           R"(],"nextlayerid":2,"orientation":"orthogonal","renderorder":"right-down","tiledversion":"1.10.2",
           "tileheight":8,"tilesets":[)" +
           tileset + R"(],"tilewidth":8,"type":"map","version":"1.10","width":3})";
}

// The ids are joined without spaces, as [1,2,1,4,0,3]. The JsonStringIds case searches for exactly
// that text, so a change of layout here must be made there too.
std::string JsonArrayLayer() {
    std::string ids;
    for (const std::uint32_t gid : Gids)
        ids += (ids.empty() ? "" : ",") + std::to_string(gid);
    return R"({"data":[)" + ids +
           R"(],"height":2,"id":1,"name":"ground","type":"tilelayer","width":3,"x":0,"y":0})";
}

// Serves both inside a map and as the external file t.tsj. In the second use its own firstgid
// stays in the file, beside the one the map gives.
const std::string JsonEmbeddedTileset =
    R"({"columns":2,"firstgid":1,"image":"tiles.png","imageheight":16,"imagewidth":16,"margin":0,"name":"t",
    "spacing":0,"tilecount":4,"tileheight":8,"tilewidth":8})";

using TFiles = std::map<std::string, std::vector<std::uint8_t>>;

// The loader keeps a reference to the table, so the table must outlive it; a temporary must not be
// passed if the loader is kept beyond the full expression.
TTiledFileLoader Loader(const TFiles& files) {
    // A path has to match a key exactly. For the tileset in "sets/t.tsx" that names
    // "../tiles.png", the importer therefore has to ask for "tiles.png", with the folder step
    // resolved.
    return [&files](const std::string& path) {
        const auto it = files.find(path);
        // The refusal cases for missing files look for this wording in the final message.
        if (it == files.end()) throw TError(ErrorKind::FileOpen, "no file \"" + path + "\"");
        return it->second;
    };
}

// Works on its own copy of the table and replaces any "tiles.png" already there, which lets a test
// swap the picture under an unchanged map.
TFiles WithTileset(TFiles files, const TPngFile& picture = TilesetPicture(0, 0, true)) {
    files["tiles.png"] = BuildPng(picture);
    return files;
}

struct TReadCase {
    // Becomes the end of the test's name, so it must be unique in its table and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char* Name;
    TFiles Files; // "map" is the map itself
};

// Built during static initialisation in order of definition, so Colours, Gids and
// JsonEmbeddedTileset must stay above it. Each case describes the same cells: FirstGidAboveOne
// adds 9 to every id but the empty cell's 0, so 1, 2, 1, 4 become 10, 11, 10, 13. MarginAndSpacing
// gives no tile count or columns, which must then follow from the picture: (21 - 2 * 2 + 1) / (8 +
// 1) = 2 columns.
const TReadCase ReadCases[] = {
    {"XmlTiles", WithTileset({{"map", Bytes(Tmx(Layer("xml", ""), EmbeddedTileset()))}})},
    {"Csv", WithTileset({{"map", Bytes(Tmx(Layer("csv", ""), EmbeddedTileset()))}})},
    {"Base64", WithTileset({{"map", Bytes(Tmx(Layer("base64", ""), EmbeddedTileset()))}})},
    {"Base64Zlib", WithTileset({{"map", Bytes(Tmx(Layer("base64", "zlib"), EmbeddedTileset()))}})},
    {"Base64Gzip", WithTileset({{"map", Bytes(Tmx(Layer("base64", "gzip"), EmbeddedTileset()))}})},
    {"ExternalTsx",
     WithTileset({{"map", Bytes(Tmx(Layer("csv", ""), "<tileset firstgid=\"1\" source=\"sets/t.tsx\"/>"))},
                  {"sets/t.tsx", Bytes("<?xml version=\"1.0\"?>\n<tileset version=\"1.10\" name=\"t\" " +
                                       TsxBody("../tiles.png") + "</tileset>\n")}})},
    {"FirstGidAboveOne", WithTileset({{"map", Bytes(Tmx("<data encoding=\"csv\">10,11,10,13,0,12</data>",
                                                        "<tileset firstgid=\"10\" name=\"t\" " +
                                                            TsxBody("tiles.png") + "</tileset>"))}})},
    {"MarginAndSpacing",
     WithTileset(
         {{"map",
           Bytes(Tmx(Layer("xml", ""),
                     "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" tileheight=\"8\" margin=\"2\" "
                     "spacing=\"1\"><image source=\"tiles.png\" width=\"21\" height=\"21\"/></tileset>"))}},
         TilesetPicture(2, 1, true))},
    {"ObjectLayerPassedOver",
     WithTileset(
         {{"map", Bytes(Tmx(Layer("csv", ""), EmbeddedTileset() +
                                                  "\n <objectgroup id=\"2\" name=\"spawn\"><object id=\"1\" "
                                                  "x=\"4\" y=\"4\"/></objectgroup>"))}})},
    {"JsonArray", WithTileset({{"map", Bytes(Tmj(JsonArrayLayer(), JsonEmbeddedTileset))}})},
    {"JsonBase64Zlib",
     WithTileset(
         {{"map", Bytes(Tmj(R"({"compression":"zlib","data":")" + Base64(Deflate(LittleEndianIds(Gids), 15)) +
                                R"(","encoding":"base64","height":2,"type":"tilelayer","width":3})",
                            JsonEmbeddedTileset))}})},
    {"JsonWithExternalTsj",
     WithTileset({{"map", Bytes(Tmj(JsonArrayLayer(), R"({"firstgid":1,"source":"t.tsj"})"))},
                  {"t.tsj", Bytes(JsonEmbeddedTileset)}})},
    {"JsonWithExternalTsx",
     WithTileset({{"map", Bytes(Tmj(JsonArrayLayer(), R"({"firstgid":1,"source":"t.tsx"})"))},
                  {"t.tsx", Bytes("<tileset name=\"t\" " + TsxBody("tiles.png") + "</tileset>")}})},
};

class TiledReadTest : public testing::TestWithParam<TReadCase> {};

// Every form of the one map reads as its tiles say: cells in first-use order, empty cells and the
// rest of the 128 x 128 map black (the nearest colour, entry 2), the palette the image's own.
TEST_P(TiledReadTest, ReadsTheCellsAsTheTilesSay) {
    const TFiles& files = GetParam().Files;
    TMode7Data data;
    ImportTiledMap(data, files.at("map"), Loader(files));

    // Four tileset tiles and the black one.
    EXPECT_EQ(data.TileCount, 5);
    // The fourth column lies outside the 3 x 2 map. Cell (3, 0) is thus the first black cell met,
    // before row 1, and black takes number 2; tile 3 then gets 3, the empty cell in row 1 uses 2
    // again, and tile 2 gets 4.
    const int expectedCells[2][4] = {{0, 1, 0, 2}, {3, 2, 4, 2}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(data.Tilemap[static_cast<std::size_t>(row * 128 + column)], expectedCells[row][column])
                << "cell " << column << ", " << row;
    // The last cell of the 128 x 128 map, far outside the cells the file gives.
    EXPECT_EQ(data.Tilemap[127 * 128 + 127], 2);
    // Bank slot of each tileset tile: 0 -> 0, 1 -> 1, 3 -> 3, 2 -> 4; slot 2 is the black cell.
    const int slotOf[4] = {0, 1, 4, 3};
    // A tile takes 64 bytes in the bank, row by row, so p % 8 is the column and p / 8 the row.
    for (int t = 0; t < 4; ++t)
        for (int p = 0; p < 64; ++p)
            ASSERT_EQ(data.Tiles[static_cast<std::size_t>(slotOf[t] * 64 + p)], TilePixel(t, p % 8, p / 8))
                << "tile " << t << " pixel " << p;
    for (int p = 0; p < 64; ++p)
        ASSERT_EQ(data.Tiles[static_cast<std::size_t>(2 * 64 + p)], 2);
    // The expected entry lists blue, green, red and a zero, while Colours holds red first; hence
    // the reversed indices.
    for (std::size_t i = 0; i < Colours.size(); ++i)
        EXPECT_EQ(data.Palette[i], (TColorEntry{Colours[i][2], Colours[i][1], Colours[i][0], 0}));
    // The picture brings eight colours, so entry 8 is the first that must still be the default.
    EXPECT_EQ(data.Palette[8], TMode7Data::DefaultPalette()[8]);
    // Pixel row 8 is the top of cell row 1, whose first cell holds tile 3; the value is 9 % 8 = 1.
    // This checks that the picture was drawn along with the cells and the bank.
    EXPECT_EQ(data.MapPicture.Row(8)[0], TilePixel(3, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Forms, TiledReadTest, testing::ValuesIn(ReadCases),
                         [](const testing::TestParamInfo<TReadCase>& info) {
                             return std::string(info.param.Name);
                         });

// A true-colour tileset gives the console colours of the tiles used, in the order of those tiles:
// the same map in other palette entries.
TEST(TiledMap, TrueColourTilesetGivesTheSameMapInItsOwnColours) {
    const TFiles indexed = WithTileset({{"map", Bytes(Tmx(Layer("csv", ""), EmbeddedTileset()))}});
    // Takes over the map's bytes and exchanges the tileset picture alone, so a difference in the
    // result can come only from the colour type.
    const TFiles rgb = WithTileset(indexed, TilesetPicture(0, 0, false));
    TMode7Data a;
    TMode7Data b;
    ImportTiledMap(a, indexed.at("map"), Loader(indexed));
    ImportTiledMap(b, rgb.at("map"), Loader(rgb));
    EXPECT_EQ(a.Tilemap, b.Tilemap);
    EXPECT_EQ(a.TileCount, b.TileCount);
    // The palette order may differ, so pixels are compared by the colour they lead to, not by
    // index. Steps of 3 and 5 share no factor with 8, so the samples fall on changing positions
    // within the tiles.
    for (int y = 0; y < TMode7Data::MapSide; y += 3)
        for (int x = 0; x < TMode7Data::MapSide; x += 5)
            ASSERT_EQ(EncodeColor(a.Palette[a.MapPicture.Row(y)[x]]),
                      EncodeColor(b.Palette[b.MapPicture.Row(y)[x]]))
                << x << ", " << y;
    // Tile 0 pixel (0, 0) has colour 0; its first pixels bring colours 0, 1, 2... in turn.
    EXPECT_EQ(b.Palette[0], (TColorEntry{40, 40, 200, 0}));
}

struct TRefusalCase {
    const char* Name;
    TFiles Files;
    // Matched anywhere in the message, so the file or path put around it by the importer does not
    // matter.
    const char* Reason; // a part of the one-line message
};

// Changes the first match only. In GoodTmx the map's own width comes before the layer's, so a
// pattern such as width="3" height alters the map and leaves the layer.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // If the pattern is absent, find gives npos and replace throws std::out_of_range. A case whose
    // pattern no longer fits the text thus fails loudly and does not test an unchanged map.
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Must stay above RefusalCases, which edits copies of it during static initialisation.
const std::string GoodTmx = Tmx(Layer("csv", ""), EmbeddedTileset());

// Six tiles of 384 distinct console colours.
TPngFile ManyColours() {
    // 16 x 24 pixels are 2 x 3 tiles. Red takes 32 values and green 12, all multiples of 8, so the
    // 384 colours stay distinct with five bits a channel.
    TPngFile png;
    png.Width = 16;
    png.Height = 24;
    png.ColorType = 2;
    for (std::uint16_t i = 0; i < 16 * 24; ++i)
        png.Samples.insert(png.Samples.end(), {static_cast<std::uint16_t>(i % 32 * 8),
                                               static_cast<std::uint16_t>(i / 32 * 8), 0});
    return png;
}

// Cases differ from a good map in the point they test. Id 2147483649 is 2^31 + 1: tile 1 with the
// top bit, which Tiled uses for a horizontal flip. ZlibThatUnpacksPastTheMap unpacks to 1 MiB
// where 6 cells need 24 bytes. Cells in messages are column, then row: the id 5 at index 3 of a
// map 3 wide is cell 0, 1. TooManyColours uses ids up to 6 although the tileset's text says 4
// tiles, and expects the colours of all six in the count.
const TRefusalCase RefusalCases[] = {
    {"BrokenXml", WithTileset({{"map", Bytes("<map width=\"3\"")}}), "not valid XML"},
    {"XmlThatIsNotAMap", WithTileset({{"map", Bytes("<html/>")}}), "not a Tiled map"},
    {"BrokenJson", WithTileset({{"map", Bytes("{\"layers\": [")}}), "not valid JSON at byte"},
    // Found by fuzzing: the parser's overflow was not a parse error.
    {"JsonNumberPastADouble", WithTileset({{"map", Bytes("{\"width\":2E999,\"layers\":[]}")}}),
     "is JSON with a number out of range"},
    {"UnknownEncoding", WithTileset({{"map", Bytes(Replaced(GoodTmx, "\"csv\"", "\"base32\""))}}),
     "encoding \"base32\" is not known"},
    {"ZstdCompression",
     WithTileset({{"map", Bytes(Tmx("<data encoding=\"base64\" compression=\"zstd\">AAAA</data>",
                                    EmbeddedTileset()))}}),
     "compression \"zstd\" is not supported"},
    {"BrokenZlib",
     WithTileset({{"map", Bytes(Tmx("<data encoding=\"base64\" compression=\"zlib\">" +
                                        Base64({1, 2, 3, 4, 5}) + "</data>",
                                    EmbeddedTileset()))}}),
     "zlib data is broken"},
    {"ZlibThatUnpacksPastTheMap",
     WithTileset({{"map", Bytes(Tmx("<data encoding=\"base64\" compression=\"zlib\">" +
                                        Base64(Deflate(std::vector<std::uint8_t>(1 << 20), 15)) + "</data>",
                                    EmbeddedTileset()))}}),
     "not the size of the map"},
    {"BrokenBase64",
     WithTileset({{"map", Bytes(Tmx("<data encoding=\"base64\">AA*A</data>", EmbeddedTileset()))}}),
     "base64 data is broken"},
    {"TooFewCsvIds",
     WithTileset({{"map", Bytes(Tmx("<data encoding=\"csv\">1,2,3</data>", EmbeddedTileset()))}}),
     "holds 3 tile ids; the map has 6 cells"},
    {"CsvJunk",
     WithTileset({{"map", Bytes(Tmx("<data encoding=\"csv\">1,2,x,1,1,1</data>", EmbeddedTileset()))}}),
     "not a tile id"},
    {"MissingTilesetImage", {{"map", Bytes(GoodTmx)}}, "no file \"tiles.png\""},
    {"MissingExternalTileset",
     WithTileset({{"map", Bytes(Tmx(Layer("csv", ""), "<tileset firstgid=\"1\" source=\"gone.tsx\"/>"))}}),
     "no file \"gone.tsx\""},
    {"BrokenExternalTileset",
     WithTileset({{"map", Bytes(Tmx(Layer("csv", ""), "<tileset firstgid=\"1\" source=\"t.tsx\"/>"))},
                  {"t.tsx", Bytes("<tileset name=")}}),
     "the tileset \"t.tsx\": the tileset is not valid XML"},
    {"TilesetImageNotAPng",
     {{"map", Bytes(GoodTmx)}, {"tiles.png", Bytes("GIF89a")}},
     "is not a PNG picture"},
    {"IdOutOfRange",
     WithTileset({{"map", Bytes(Tmx("<data encoding=\"csv\">1,2,1,5,0,3</data>", EmbeddedTileset()))}}),
     "cell 0, 1 holds the tile id 5, out of range (the tileset holds 4 tiles from 1)"},
    {"IdBelowFirstGid",
     WithTileset({{"map", Bytes(Tmx(Layer("csv", ""),
                                    Replaced(EmbeddedTileset(), "firstgid=\"1\"", "firstgid=\"3\"")))}}),
     "cell 0, 0 holds the tile id 1, out of range"},
    {"FlippedTile",
     WithTileset(
         {{"map", Bytes(Tmx("<data encoding=\"csv\">1,2,2147483649,1,1,1</data>", EmbeddedTileset()))}}),
     "cell 2, 0 holds a flipped or rotated tile"},
    {"AMapOfABillionCells",
     WithTileset({{"map", Bytes(Replaced(Replaced(GoodTmx, "width=\"3\" height=\"2\" tilewidth",
                                                  "width=\"100000\" height=\"10000\" tilewidth"),
                                         "", ""))}}),
     "the map is 100000 x 10000 cells; Mode 7 holds at most 128 x 128"},
    {"AHugeNumber",
     WithTileset(
         {{"map", Bytes(Replaced(GoodTmx, "width=\"3\" height", "width=\"99999999999999999999\" height"))}}),
     "the map's width is \"99999999999999999999\", not a number"},
    {"SixteenPixelTiles",
     WithTileset({{"map", Bytes(Replaced(GoodTmx, "tilewidth=\"8\" tileheight=\"8\" infinite",
                                         "tilewidth=\"16\" tileheight=\"16\" infinite"))}}),
     "the map's tiles are 16 x 16 pixels; Mode 7 tiles are 8 x 8"},
    {"SixteenPixelTileset",
     WithTileset(
         {{"map", Bytes(Tmx(Layer("csv", ""), Replaced(EmbeddedTileset(), "tilewidth=\"8\" tileheight=\"8\"",
                                                       "tilewidth=\"16\" tileheight=\"16\"")))}}),
     "the tileset's tiles are 16 x 16 pixels"},
    {"Isometric", WithTileset({{"map", Bytes(Replaced(GoodTmx, "orthogonal", "isometric"))}}),
     "the map is isometric"},
    {"Infinite", WithTileset({{"map", Bytes(Replaced(GoodTmx, "infinite=\"0\"", "infinite=\"1\""))}}),
     "infinite"},
    {"TwoTileLayers",
     WithTileset({{"map", Bytes(Replaced(GoodTmx, "</map>",
                                         "<layer id=\"2\" width=\"3\" height=\"2\">" + Layer("csv", "") +
                                             "</layer></map>"))}}),
     "more than one tile layer"},
    {"ImageLayer", WithTileset({{"map", Bytes(Replaced(GoodTmx, "</map>", "<imagelayer id=\"2\"/></map>"))}}),
     "an image layer"},
    {"GroupOfLayers", WithTileset({{"map", Bytes(Replaced(GoodTmx, "</map>", "<group id=\"2\"/></map>"))}}),
     "a group of layers"},
    {"TwoTilesets",
     WithTileset({{"map", Bytes(Tmx(Layer("csv", ""), EmbeddedTileset() + EmbeddedTileset()))}}),
     "more than one tileset"},
    {"ImageCollection",
     WithTileset({{"map", Bytes(Tmx(Layer("csv", ""), "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" "
                                                      "tileheight=\"8\"><tile id=\"0\"/></tileset>"))}}),
     "the tileset has no image"},
    {"LayerOfAnotherSize",
     WithTileset({{"map", Bytes(Replaced(GoodTmx, "<layer id=\"1\" name=\"ground\" width=\"3\"",
                                         "<layer id=\"1\" name=\"ground\" width=\"4\""))}}),
     "the tile layer is 4 x 2 cells, the map 3 x 2"},
    {"ChunkedLayer",
     WithTileset(
         {{"map", Bytes(Tmx("<data encoding=\"csv\"><chunk x=\"0\" y=\"0\"/></data>", EmbeddedTileset()))}}),
     "chunks"},
    {"TooManyColours",
     WithTileset({{"map", Bytes(Tmx("<data encoding=\"csv\">1,2,3,4,5,6</data>", EmbeddedTileset()))}},
                 ManyColours()),
     "hold 384 console colours, more than the palette's 256; \"tarnwick-cli fit\""},
    {"JsonStringIds",
     WithTileset({{"map", Bytes(Replaced(Tmj(JsonArrayLayer(), JsonEmbeddedTileset), "[1,2,1,4,0,3]",
                                         "[1,2,1,\"4\",0,3]"))}}),
     "not a tile id"},
    {"JsonUnknownLayerType",
     WithTileset({{"map", Bytes(Replaced(Tmj(JsonArrayLayer(), JsonEmbeddedTileset), "\"tilelayer\"",
                                         "\"hexlayer\""))}}),
     "unknown type \"hexlayer\""},
};

class TiledRefusalTest : public testing::TestWithParam<TRefusalCase> {};

TEST_P(TiledRefusalTest, RefusesWithOneLineAndLeavesTheWorkspace) {
    const TRefusalCase& c = GetParam();
    TMode7Data data;
    // The workspace starts with contents of its own; in an empty one, a refusal that had reset
    // some part would go unseen.
    FillDistinct(data);
    const TMode7Data before = data;
    const auto error = CaughtError([&] { ImportTiledMap(data, c.Files.at("map"), Loader(c.Files)); });
    // Stops the test here, since the message is read through the optional just below.
    ASSERT_TRUE(error.has_value()) << "was read";
    const std::string message = error->what();
    EXPECT_NE(message.find(c.Reason), std::string::npos) << message;
    // The message must stay on one line even where it carries text from the map or from a parser.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_TRUE(SameWorkspace(data, before));
}

INSTANTIATE_TEST_SUITE_P(BadMaps, TiledRefusalTest, testing::ValuesIn(RefusalCases),
                         [](const testing::TestParamInfo<TRefusalCase>& info) {
                             return std::string(info.param.Name);
                         });

std::vector<std::uint8_t> ExportedThenRead(const TMode7Data& data, TMode7Data& read) {
    const TTiledExport files = ExportTiledMap(data, "bank.png");
    // The export writes the given picture name into the map, and the import asks the loader for
    // that name, so the key must be the same string.
    const TFiles named = {{"bank.png", files.Tileset}};
    ImportTiledMap(read, files.Map, Loader(named));
    return files.Map;
}

// Our own maps keep tile numbers, unused tiles and the palette as the console sees them.
TEST(TiledMap, OwnMapsReadBackToTheSameVramAndPalette) {
    // Fixed seeds make a failure repeatable; the seed is printed with it.
    for (const unsigned seed : {1u, 2u, 3u}) {
        const auto data = RandomWorkspace(seed);
        // A bank with unused slots and tiles out of first-use order.
        for (std::size_t i = 0; i < data->Tilemap.size(); ++i)
            data->Tilemap[i] = static_cast<std::uint8_t>(data->Tilemap[i] % 200 + 50);
        // Blue and green run in opposite directions and red wraps at 256, so an entry moved to
        // another place would change the encoded palette.
        for (std::size_t i = 0; i < data->Palette.size(); ++i)
            data->Palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                static_cast<std::uint8_t>(i * 7), 0};
        TMode7Data read;
        ExportedThenRead(*data, read);
        // Compared in the console's encoding, since the round trip promises no more than that. Raw
        // palette bytes could differ in bits the console does not keep.
        EXPECT_EQ(EncodeVRAM(read.Tilemap, read.Tiles), EncodeVRAM(data->Tilemap, data->Tiles)) << seed;
        EXPECT_EQ(EncodePalette(read.Palette), EncodePalette(data->Palette)) << seed;
        // The cells name slots 50 to 249, since 199 + 50 still fits a byte. The count is of those
        // 200 slots, not of the highest number plus one.
        EXPECT_EQ(read.TileCount, 200);
    }
}

TEST(TiledMap, ExportedMapIsOneLayerOfTileIdsAfterTheSlots) {
    TMode7Data data;
    // Slot numbers are written one higher, because 0 means an empty cell in Tiled: 255 becomes
    // 256, 7 becomes 8, and the untouched cells of slot 0 become 1. The highest slot shows that
    // ids are not cut to a byte.
    data.Tilemap[0] = 255;
    data.Tilemap[1] = 7;
    const TTiledExport files = ExportTiledMap(data, "x_tiles.png");
    const std::string map(files.Map.begin(), files.Map.end());
    EXPECT_NE(map.find("<image source=\"x_tiles.png\" width=\"128\" height=\"128\""), std::string::npos)
        << map;
    EXPECT_NE(map.find("<data encoding=\"csv\">\n256,8,1,1"), std::string::npos);
    EXPECT_EQ(files.Tileset.size() > 8 && IsPng(files.Tileset), true);
    TIndexedPng png;
    // The size checks below mean something only if the picture was read.
    ASSERT_TRUE(ReadIndexedPng(std::span(files.Tileset), png));
    // All 256 slots in a 16 x 16 grid of 8-pixel tiles, used or not, so that a tile's place in the
    // picture gives its number.
    EXPECT_EQ(png.Width, 128);
    EXPECT_EQ(png.Height, 128);
}

// Edited in Tiled so that the tileset is no longer ours: the tiles then come in first-use order.
TEST(TiledMap, AForeignTilesetOfOurSizeIsReducedLikeAPicture) {
    auto data = RandomWorkspace(9);
    TTiledExport files = ExportTiledMap(*data, "bank.png");
    std::string map(files.Map.begin(), files.Map.end());
    // The export marks its own tilesets with this property. With the value false and nothing else
    // changed, the reader must treat the same picture as a stranger's.
    map = Replaced(map, "name=\"mode7_tile_numbers\" type=\"bool\" value=\"true\"",
                   "name=\"mode7_tile_numbers\" type=\"bool\" value=\"false\"");
    const TFiles named = {{"bank.png", files.Tileset}};
    TMode7Data read;
    ImportTiledMap(read, Bytes(map), Loader(named));
    // The expected result comes from reducing a copy of the workspace itself, so both ways must
    // number the tiles alike.
    TMode7Data picture = *data;
    picture.ReduceToTiles();
    EXPECT_EQ(read.Tilemap, picture.Tilemap);
    EXPECT_EQ(read.TileCount, picture.TileCount);
}

TEST(TiledMap, FilesAreReadBesideTheMapAndAMissingImageIsNamed) {
    TTempDir dir;
    // The map lies one folder down and names "../art/tiles.png", so the path resolves only from
    // the map's own folder, not from the working directory.
    std::filesystem::create_directory(dir.Path("maps"));
    const std::string map =
        dir.Write("maps/level.tmx", Bytes(Tmx(Layer("csv", ""), EmbeddedTileset("../art/tiles.png"))));
    TMode7Data data;
    // The art folder does not exist yet, so this first import has to fail; the same map is read
    // again once the picture is there.
    const auto missing = CaughtError([&] { ImportTiledMapFile(data, map); });
    ASSERT_TRUE(missing.has_value());
    EXPECT_NE(std::string(missing->what())
                  .find("\"../art/tiles.png\", which the map names, cannot be read: Cannot open file"),
              std::string::npos)
        << missing->what();
    // Made only after the failed import. The second call uses the same workspace and shows that
    // the missing file was the sole obstacle.
    std::filesystem::create_directory(dir.Path("art"));
    dir.Write("art/tiles.png", BuildPng(TilesetPicture(0, 0, true)));
    ImportTiledMapFile(data, map);
    EXPECT_EQ(data.TileCount, 5);
}

// Was: a pipe named as the tileset's image held the reader until something wrote to it, and a
// device was read up to the bound.
TEST(TiledMap, ANamedFileThatIsNoRegularFileIsRefusedUnread) {
    TTempDir dir;
    ASSERT_EQ(::mkfifo(dir.Path("pipe.png").c_str(), 0600), 0);
    // Reached through a link, so the check has to look at what the name leads to and not at the
    // link itself.
    std::filesystem::create_symlink("/dev/zero", dir.Path("zero.png"));
    for (const std::string name : {"pipe.png", "zero.png"}) {
        const std::string map = dir.Write("level.tmx", Bytes(Tmx(Layer("csv", ""), EmbeddedTileset(name))));
        // Should the reader wait on the pipe, a writer that comes and goes lets it go on, so that
        // the fault shows as a failure rather than a test that never ends.
        std::atomic<bool> done = false;
        // Gives up after 500 rounds of 10 ms, about five seconds, or as soon as the import has
        // returned. In the round for zero.png nobody reads the pipe, and the flag is what ends it.
        std::thread writer([&] {
            for (int i = 0; i < 500 && !done; ++i) {
                // With O_NONBLOCK, opening a pipe for writing fails at once while no reader has it
                // open. Success therefore means that a reader is waiting, and closing the
                // descriptor gives it the end of the file.
                const int fd = ::open(dir.Path("pipe.png").c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        TMode7Data data;
        const auto error = CaughtError([&] { ImportTiledMapFile(data, map); });
        // Set before the join, or the join would wait for the writer's whole time to pass. The
        // join must come before the first ASSERT, which can return from the test: destroying a
        // thread that is still joinable ends the program.
        done = true;
        writer.join();
        ASSERT_TRUE(error.has_value()) << name;
        EXPECT_NE(std::string(error->what())
                      .find("\"" + name + "\", which the map names, cannot be read: Cannot open file \"" +
                            dir.Path(name) + "\". Not a regular file"),
                  std::string::npos)
            << error->what();
    }
}

TEST(TiledMap, AMapFileLargerThanTheBoundIsRefusedUnread) {
    TTempDir dir;
    std::string big = GoodTmx;
    // White space between the XML declaration and the root element is legal, so the file stays a
    // good map and only its size can be the reason for refusal. It passes the bound by the length
    // of GoodTmx.
    big.insert(big.find("<map"), std::string(MaxTiledFileBytes, ' '));
    const std::string map = dir.Write("big.tmx", Bytes(big));
    TMode7Data data;
    const auto error = CaughtError([&] { ImportTiledMapFile(data, map); });
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(std::string(error->what()).find("is larger than 8 MiB"), std::string::npos) << error->what();
}

TEST(TiledMap, TilesetNameBesideTheMap) {
    // The folder and the last extension are dropped. A name that is only ".tmx" counts as having
    // no extension and is kept whole, and the dot in the folder "a.b" plays no part.
    EXPECT_EQ(TiledTilesetFileName("out/level.tmx"), "level_tiles.png");
    EXPECT_EQ(TiledTilesetFileName("level"), "level_tiles.png");
    EXPECT_EQ(TiledTilesetFileName("a.b/.tmx"), ".tmx_tiles.png");
    // Letter case does not matter. A .tsx file is a tileset, not a map, and must be turned down.
    EXPECT_TRUE(IsTiledMapFileName("x.TMX"));
    EXPECT_TRUE(IsTiledMapFileName("x.tmj"));
    EXPECT_FALSE(IsTiledMapFileName("x.tsx"));
}

} // namespace
