// Tiled maps through the converter: render --tmx as Tiled itself draws it (tmxrasterizer, from
// Debian's tiled package), convert of the map back to the same data, and bad maps refused in one
// line with nothing written.

#include "CliRun.h"
#include "Mode7Formats.h"
#include "PngReader.h"
#include "RandomWorkspace.h"
#include "TempDir.h"
#include "TiledFixtures.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Tiled's own renderer, headless.
TToolRun Rasterize(const std::string& map, const std::string& picture) {
    // env sets the variable for this one process, and the offscreen platform lets Qt draw without
    // a display.
    return RunTool({"env", "QT_QPA_PLATFORM=offscreen", "tmxrasterizer", map, picture});
}

// The bytes are kept in a named local because the span only points into them and they must outlive
// the decoding.
TRgbaPicture Decoded(const TTempDir& dir, const std::string& path) {
    const Bytes file = dir.Read(path);
    return ReadPngRgba(std::span(file));
}

TEST(CmdTiled, TiledDrawsTheExportedMapAsRenderDoesAndConvertReadsItBack) {
    // A missing rasterizer fails the test instead of skipping it, so the comparison cannot drop
    // out unnoticed.
    ASSERT_TRUE(ToolOnPath("tmxrasterizer"))
        << "tmxrasterizer (Debian package tiled, scripts/setup) is missing";
    for (const unsigned seed : {5u, 6u}) {
        TTempDir dir;
        const auto data = RandomWorkspace(seed);
        // Colours are decoded from 16-bit words spread by a stride of 331, and the cast wraps
        // large values: with seed 6, entry 255 gives 84,411, which becomes 18,875. The seed shifts
        // the whole series, so the two rounds use different palettes.
        for (std::size_t i = 0; i < data->Palette.size(); ++i)
            DecodeColor(static_cast<std::uint16_t>(i * 331 + seed), data->Palette[i]);
        // These encoded bytes serve twice, as the input of render and as what convert must give
        // back at the end.
        const Bytes vram = EncodeVRAM(data->Tilemap, data->Tiles);
        const Bytes palette = EncodePalette(data->Palette);
        const std::string vramPath = dir.Write("in.vram", vram);
        const std::string palettePath = dir.Write("in.pal", palette);

        const TCliRun render = RunCli({"render", "--vram", vramPath, "--palette", palettePath, "--out",
                                       dir.Path("render.png"), "--tmx", dir.Path("level.tmx")});
        ASSERT_EQ(render.ExitCode, 0) << render.Err;
        // The map's tiles go into a picture beside it, named after the map: level.tmx gives
        // level_tiles.png.
        ASSERT_TRUE(std::filesystem::exists(dir.Path("level_tiles.png")));
        const TToolRun tiled = Rasterize(dir.Path("level.tmx"), dir.Path("tiled.png"));
        ASSERT_EQ(tiled.ExitCode, 0) << tiled.Output;

        const TRgbaPicture ours = Decoded(dir, dir.Path("render.png"));
        const TRgbaPicture theirs = Decoded(dir, dir.Path("tiled.png"));
        // A full Mode 7 map is 128 cells of 8 pixels along each side, which makes 1024.
        ASSERT_EQ(theirs.Width, 1024);
        ASSERT_EQ(theirs.Height, 1024);
        // The loop below indexes both pictures by the size of one, so equal sizes must be settled
        // first.
        ASSERT_EQ(ours.Pixels.size(), theirs.Pixels.size());
        // Differences are added up and checked once, so a wrong picture gives a single figure
        // instead of a failure for each channel.
        int differing = 0;
        for (std::size_t i = 0; i < ours.Pixels.size(); ++i)
            differing += ours.Pixels[i] != theirs.Pixels[i];
        EXPECT_EQ(differing, 0) << "channels of Tiled's picture that differ from render's, seed " << seed;

        const TCliRun convert = RunCli({"convert", dir.Path("level.tmx"), "--vram", dir.Path("back.vram"),
                                        "--palette", dir.Path("back.pal")});
        ASSERT_EQ(convert.ExitCode, 0) << convert.Err;
        // Comparing inside EXPECT_TRUE keeps the contents of the two files out of the failure
        // text; the seed is enough to repeat the case.
        EXPECT_TRUE(dir.Read(dir.Path("back.vram")) == vram) << seed;
        EXPECT_TRUE(dir.Read(dir.Path("back.pal")) == palette) << seed;
    }
}

TEST(CmdTiled, ConvertReadsAHandMadeJsonMapWithAnExternalTileset) {
    using namespace tiled_fixtures;
    TTempDir dir;
    TPngFile tiles;
    tiles.Width = 16;
    tiles.Height = 8;
    tiles.ColorType = 3;
    tiles.Palette = {{0, 0, 0}, {255, 255, 255}};
    // The picture holds two 8 x 8 tiles side by side. Only samples 8 to 15 are white, the top row
    // of the right tile: sample 8 passes both conditions, while sample 24 is in the same column
    // but one row down and stays black.
    for (int i = 0; i < 16 * 8; ++i)
        tiles.Samples.push_back(static_cast<std::uint16_t>(i % 16 >= 8 && i / 16 == 0 ? 1 : 0));
    dir.Write("tiles.png", BuildPng(tiles));
    // The map names this tileset and the tileset names the picture, each by bare file name, so all
    // three lie in the same folder.
    dir.Write("set.tsj",
              tiled_fixtures::Bytes(
                  R"({"image":"tiles.png","imagewidth":16,"imageheight":8,"tilewidth":8,"tileheight":8,
                                   "tilecount":2,"columns":2})"));
    // Numbering starts at firstgid 1, so the data 2, 1 shows the right tile of the picture first
    // and the left one second.
    const std::string map = dir.Write(
        "map.tmj", tiled_fixtures::Bytes(
                       R"({"width":2,"height":1,"tilewidth":8,"tileheight":8,"orientation":"orthogonal",
                            "infinite":false,"tilesets":[{"firstgid":1,"source":"set.tsj"}],
                            "layers":[{"type":"tilelayer","width":2,"height":1,"data":[2,1]}]})"));
    const TCliRun run = RunCli({"convert", map, "--tilemap", dir.Path("t.bin")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // The two tiles of the map are all there is: the filled-up rest adds no third one.
    EXPECT_EQ(run.Out, "tiles: 2\n");
    const Bytes tilemap = dir.Read(dir.Path("t.bin"));
    // Tile 2 (the white row) first, then the black tile, which the rest of the map shows too.
    EXPECT_EQ(tilemap[0], 0);
    EXPECT_EQ(tilemap[1], 1);
    // The map is only two cells wide, so this third cell already belongs to the filled-up part.
    EXPECT_EQ(tilemap[2], 1);
}

// Reason is the start of the message after the program and file names. What follows it is left
// open, such as the XML parser's own words.
struct TBadMapCase {
    const char* Name;
    const char* Map;
    const char* Reason;
};

// The last map declares 40,000 x 25,000, a billion cells, yet has no layer at all, so the size
// must be refused from the attributes alone.
const TBadMapCase BadMapCases[] = {
    {"BrokenXml", "<map width=", "the map is not valid XML: "},
    {"MissingTilesetImage",
     R"(<map orientation="orthogonal" width="1" height="1" tilewidth="8" tileheight="8"><tileset firstgid="1"
        tilewidth="8" tileheight="8"><image source="none.png"/></tileset><layer width="1" height="1"><data
        encoding="csv">1</data></layer></map>)",
     "\"none.png\", which the map names, cannot be read: Cannot open file"},
    {"BillionCells",
     R"(<map orientation="orthogonal" width="40000" height="25000" tilewidth="8" tileheight="8"/>)",
     "the map is 40000 x 25000 cells; Mode 7 holds at most 128 x 128"},
};

class CmdTiledRefusal : public testing::TestWithParam<TBadMapCase> {};

TEST_P(CmdTiledRefusal, OneLineNamingTheFileAndNothingWritten) {
    TTempDir dir;
    const std::string map = dir.Write("bad.tmx", tiled_fixtures::Bytes(GetParam().Map));
    const TCliRun run = RunCli({"convert", map, "--vram", dir.Path("v.bin")});
    EXPECT_EQ(run.ExitCode, 1);
    // Searching backwards from position 0 can only match at the very start, so this tests how the
    // message begins.
    EXPECT_EQ(run.Err.rfind("tarnwick-cli: " + map + ": " + GetParam().Reason, 0), 0u) << run.Err;
    // Exactly one newline means the refusal is a single, finished line.
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("v.bin")));
}

INSTANTIATE_TEST_SUITE_P(Maps, CmdTiledRefusal, testing::ValuesIn(BadMapCases),
                         [](const testing::TestParamInfo<TBadMapCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
