// --compress lz4: the two planes as LZ4 blocks that liblz4 decodes to exactly the planes of the VRAM
// image, for convert and fit, with the include naming what was written.

#include "BmpBuilder.h"
#include "CliRun.h"
#include "FitPictures.h"
#include "PngBuilder.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <string>
#include <vector>

namespace {

constexpr std::size_t PlaneBytes = 16384;

// An 8-bit 1024 x 1024 BMP; cell k (in scan order) is drawn by cell(k), 64 indices.
template <typename TCell> std::vector<std::uint8_t> CellPicture(TCell cell) {
    TBmpFile bmp;
    bmp.Width = 1024;
    bmp.Height = 1024;
    for (int i = 0; i < 256; ++i)
        bmp.Colors.push_back(BmpColor(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7), 40));
    bmp.Pixels.assign(1024 * 1024, 0);
    for (int k = 0; k < 128 * 128; ++k)
        for (int p = 0; p < 64; ++p)
            bmp.Pixels[static_cast<std::size_t>((k / 128 * 8 + p / 8) * 1024 + k % 128 * 8 + p % 8)] =
                cell(k, p);
    return BuildBmp(bmp);
}

std::vector<std::uint8_t> AllZeroPicture() {
    return CellPicture([](int, int) -> std::uint8_t { return 0; });
}

// Every cell differs from every other: cell k carries k in its first two pixels.
std::vector<std::uint8_t> DistinctCells() {
    return CellPicture([](int k, int p) -> std::uint8_t {
        return static_cast<std::uint8_t>(p == 0 ? k & 0xFF : p == 1 ? k >> 8 : 9);
    });
}

std::vector<std::uint8_t> Photograph() {
    return EncodeRgbaPng(MakeFitPicture(FitPictureSet()[1])); // photo_small: 640 x 480
}

std::vector<std::uint8_t> Decoded(const std::vector<std::uint8_t>& block) {
    std::vector<std::uint8_t> plane(PlaneBytes + 1); // room for one byte too many, which must not come
    const int size = LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                                         reinterpret_cast<char*>(plane.data()),
                                         static_cast<int>(block.size()), static_cast<int>(plane.size()));
    plane.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    return plane;
}

struct TPlaneCase {
    const char* Name;
    const char* Command; // convert or fit
    const char* File;    // the picture's name in the test's folder
    const char* Sample;  // a shipped sample, or nullptr
    std::vector<std::uint8_t> (*Make)();
};

void PrintTo(const TPlaneCase& c, std::ostream* out) {
    *out << c.Name;
}

class CompressedPlanes : public ::testing::TestWithParam<TPlaneCase> {};

// The VRAM image of the same run holds the planes: tilemap bytes at even addresses, tile bytes at odd.
TEST_P(CompressedPlanes, EachBlockDecodesToItsPlaneOfTheVramImage) {
    const TPlaneCase& c = GetParam();
    TTempDir dir;
    const std::string picture =
        c.Sample ? std::string(TARNWICK_SAMPLES_DIR "/") + c.Sample : dir.Write(c.File, c.Make());
    const TCliRun run = RunCli({c.Command, picture, "--vram", dir.Path("t.vram"), "--compress", "lz4",
                                "--include", dir.Path("t.inc")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<std::uint8_t> vram = dir.Read("t.vram");
    ASSERT_EQ(vram.size(), 4 * PlaneBytes);
    std::vector<std::uint8_t> tilemap(PlaneBytes), tiles(PlaneBytes);
    for (std::size_t i = 0; i < PlaneBytes; ++i) {
        tilemap[i] = vram[2 * i];
        tiles[i] = vram[2 * i + 1];
    }
    const std::vector<std::uint8_t> mapBlock = dir.Read("t.map.lz4");
    const std::vector<std::uint8_t> tileBlock = dir.Read("t.tiles.lz4");
    EXPECT_EQ(Decoded(mapBlock), tilemap);
    EXPECT_EQ(Decoded(tileBlock), tiles);

    // The include names the sizes of what was written.
    const std::vector<std::uint8_t> include = dir.Read("t.inc");
    const std::string text(include.begin(), include.end());
    EXPECT_NE(text.find("t_map_lz4_size = " + std::to_string(mapBlock.size()) + "\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("t_tiles_lz4_size = " + std::to_string(tileBlock.size()) + "\n"), std::string::npos);
    EXPECT_NE(text.find("t_map_lz4_decompressed_size = 16384\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, CompressedPlanes,
    ::testing::Values(TPlaneCase{"sample", "convert", nullptr, "track.bmp", nullptr},
                      TPlaneCase{"fitted_photograph", "fit", "photo.png", nullptr, Photograph},
                      TPlaneCase{"overflowing", "convert", nullptr, "overflow.bmp", nullptr},
                      TPlaneCase{"all_zero", "convert", "zero.bmp", nullptr, AllZeroPicture},
                      TPlaneCase{"distinct_cells_converted", "convert", "distinct.bmp", nullptr,
                                 DistinctCells}),
    [](const auto& info) { return std::string(info.param.Name); });

// Without --include the blocks go where they are named, and only those named are written.
TEST(CompressedPlanes, NamedBlocksGoWhereTheyAreNamed) {
    TTempDir dir;
    const TCliRun run = RunCli({"convert", TARNWICK_SAMPLES_DIR "/track.bmp", "--compress", "lz4",
                                "--tiles-lz4", dir.Path("pixels.bin"), "--tilemap", dir.Path("t.map")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"pixels.bin", "t.map"}));

    // With --include a name given wins over the name beside it.
    const TCliRun both = RunCli({"fit", TARNWICK_SAMPLES_DIR "/track.bmp", "--compress", "lz4",
                                 "--tilemap-lz4", dir.Path("m.lz4"), "--include", dir.Path("game.h")});
    ASSERT_EQ(both.ExitCode, 0) << both.Err;
    EXPECT_EQ(Decoded(dir.Read("m.lz4")), dir.Read("t.map"));
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"game.h", "game.tiles.lz4", "m.lz4", "pixels.bin", "t.map"}));
}

// "-" sends a block to standard output like any binary output; the report line moves to standard
// error and the include, which cannot name it, names the other block only.
TEST(CompressedPlanes, ABlockGoesToStandardOutput) {
    TTempDir dir;
    const TCliRun run =
        RunCli({"convert", TARNWICK_SAMPLES_DIR "/track.bmp", "--compress", "lz4", "--tiles-lz4", "-",
                "--vram", dir.Path("t.vram"), "--include", dir.Path("t.inc")},
               dir.Path("out.lz4"));
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, "tiles: 193\n");
    const std::vector<std::uint8_t> vram = dir.Read("t.vram");
    std::vector<std::uint8_t> tiles(PlaneBytes);
    for (std::size_t i = 0; i < PlaneBytes; ++i)
        tiles[i] = vram[2 * i + 1];
    EXPECT_EQ(Decoded(dir.Read("out.lz4")), tiles);
    const std::vector<std::uint8_t> include = dir.Read("t.inc");
    const std::string text(include.begin(), include.end());
    EXPECT_NE(text.find("t_map_lz4:"), std::string::npos) << text;
    EXPECT_EQ(text.find("t_tiles_lz4"), std::string::npos) << text;
}

struct TUsageCase {
    const char* Name;
    std::vector<std::string> Arguments; // after "convert PICTURE"
    const char* Named;
};

void PrintTo(const TUsageCase& c, std::ostream* out) {
    *out << c.Name;
}

class CompressUsage : public ::testing::TestWithParam<TUsageCase> {};

TEST_P(CompressUsage, IsRefusedBeforeAnythingIsWritten) {
    const TUsageCase& c = GetParam();
    TTempDir dir;
    std::vector<std::string> args = {"convert", TARNWICK_SAMPLES_DIR "/track.bmp"};
    for (const std::string& arg : c.Arguments)
        args.push_back(arg.rfind("out.", 0) == 0 ? dir.Path(arg) : arg);
    const TCliRun run = RunCli(args);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find(c.Named), std::string::npos) << run.Err;
    EXPECT_TRUE(dir.Names().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompressUsage,
    ::testing::Values(
        TUsageCase{
            "block_without_compress", {"--tilemap-lz4", "out.lz4", "--palette", "out.pal"}, "--compress lz4"},
        TUsageCase{
            "compress_with_nowhere_to_write", {"--compress", "lz4", "--palette", "out.pal"}, "--include"},
        TUsageCase{"unknown_mode", {"--compress", "zip", "--include", "out.inc"}, "--compress"},
        TUsageCase{
            "block_over_another_output",
            {"--compress", "lz4", "--tiles-lz4", "out.pal", "--palette", "out.pal", "--include", "out.inc"},
            "--tiles-lz4"},
        TUsageCase{"default_name_over_an_output",
                   {"--compress", "lz4", "--palette", "out.map.lz4", "--include", "out.inc"},
                   "out.map.lz4"},
        TUsageCase{"include_of_a_quoted_block",
                   {"--compress", "lz4", "--tiles-lz4", "out.\"q\".lz4", "--include", "out.inc"},
                   "--tiles-lz4"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The blocks are put in place with the other outputs or not at all.
TEST(CompressedPlanes, AFailedOutputLeavesEveryBlockAsItWas) {
    TTempDir dir;
    dir.Write("t.map.lz4", {1, 2, 3});
    const TCliRun run = RunCli({"convert", TARNWICK_SAMPLES_DIR "/track.bmp", "--compress", "lz4",
                                "--include", dir.Path("t.inc"), "--palette", dir.Path("missing/t.pal")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(dir.Read("t.map.lz4"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"t.map.lz4"}));
}

} // namespace
