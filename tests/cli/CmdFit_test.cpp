/*
 * Runs the fit and convert commands on small pictures built in memory and checks the exit code,
 * both output streams and the files they leave behind. A test writes its input into its own
 * TTempDir, hands the paths to RunCli and reads the results back from the same directory, so tests
 * share no files. Where two routes must agree, such as fit against convert or PNG against BMP, the
 * outputs are compared byte for byte. The parameterized suites take their cases from small
 * structs, whose Name becomes part of the test name.
 */
#include "BmpBuilder.h"
#include "CliRun.h"
#include "FitPictures.h"
#include "JsonReader.h"
#include "PngBuilder.h"
#include "TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

// The picture is stored as RGBA and so carries no palette: fit has to choose the colours itself,
// and convert has to refuse it.
std::vector<std::uint8_t> TrueColourPng(int width, int height) {
    return EncodeRgbaPng(MakeFitPicture({"photo", TFitPictureKind::Photo, width, height, 9}));
}

// Closes a loop: fit reduces the photo and writes console data plus the reduced picture as
// fit.bmp, then convert turns that BMP into data again. Equal files prove that the picture fit
// shows is the one its data holds, with tiles and colours in the same order.
TEST(CmdFit, WritesDataThatConvertGivesBackFromItsPicture) {
    TTempDir dir;
    const std::string picture = dir.Write("photo.png", TrueColourPng(200, 150));
    const TCliRun fit =
        RunCli({"fit", picture, "--colors", "64", "--tiles", "100", "--vram", dir.Path("fit.vram"),
                "--tilemap", dir.Path("fit.map"), "--palette", dir.Path("fit.pal"), "--out",
                dir.Path("fit.bmp"), "--report", dir.Path("fit.json"), "--include", dir.Path("fit.inc")});
    ASSERT_EQ(fit.ExitCode, 0) << fit.Err;
    EXPECT_EQ(fit.Err, "");
    // The match keeps iterators into fit.Out rather than copies, so fit must stay alive and
    // unchanged while match is used below.
    std::smatch match;
    ASSERT_TRUE(std::regex_match(fit.Out, match,
                                 std::regex("tiles: (\\d+) colours: (\\d+) psnr: (\\d+\\.\\d\\d) dB\n")))
        << fit.Out;
    // The limits are upper bounds, so a fit that needs fewer tiles or colours still passes.
    EXPECT_LE(std::stoi(match[1]), 100);
    EXPECT_LE(std::stoi(match[2]), 64);

    const TCliRun convert =
        RunCli({"convert", dir.Path("fit.bmp"), "--vram", dir.Path("convert.vram"), "--tilemap",
                dir.Path("convert.map"), "--palette", dir.Path("convert.pal")});
    ASSERT_EQ(convert.ExitCode, 0) << convert.Err;
    // convert prints only the tile count, and it must find as many tiles as fit reported.
    EXPECT_EQ(convert.Out, "tiles: " + std::string(match[1]) + "\n");
    const std::vector<std::uint8_t> include = dir.Read("fit.inc");
    const std::string includeText(include.begin(), include.end());
    EXPECT_NE(includeText.find("fit_tile_count = " + std::string(match[1]) + "\n"), std::string::npos)
        << includeText;
    // The include file names the data by its bare file name, although --vram was given a full
    // path.
    EXPECT_NE(includeText.find(".incbin \"fit.vram\""), std::string::npos) << includeText;
    EXPECT_EQ(dir.Read("convert.vram"), dir.Read("fit.vram"));
    EXPECT_EQ(dir.Read("convert.map"), dir.Read("fit.map"));
    EXPECT_EQ(dir.Read("convert.pal"), dir.Read("fit.pal"));

    const std::vector<std::uint8_t> bytes = dir.Read("fit.json");
    const TJsonValue report = TJsonReader::Parse(std::string(bytes.begin(), bytes.end()));
    // Keys are compared as an ordered list, so adding, dropping or moving a report field fails
    // here.
    EXPECT_EQ(report.Keys(), (std::vector<std::string>{"tiles", "colours", "psnr", "oklab_drift",
                                                       "worst_cell_rmse", "cell_errors"}));
    EXPECT_GT(report["oklab_drift"].Number, 0);
    EXPECT_EQ(report["tiles"].Integer, std::stoi(match[1]));
    // The printed value is rounded to two decimals and can differ from the report by 0.005; 0.006
    // leaves a little room for floating point.
    EXPECT_NEAR(report["psnr"].Number, std::stod(match[3]), 0.006);
    // The table always spans the full map of 128 x 128 cells, whatever the picture's size. At 8
    // pixels a cell, this picture reaches only 25 columns and 19 rows, the last row partly filled.
    ASSERT_EQ(report["cell_errors"].Items.size(), 128u);
    double worst = 0;
    for (const TJsonValue& row : report["cell_errors"].Items) {
        ASSERT_EQ(row.Items.size(), 128u);
        for (const TJsonValue& cell : row.Items)
            worst = std::max(worst, cell.Number);
    }
    // Cells hold mean squared errors, so the root of the largest one is the worst RMSE. The
    // tolerance allows for rounding in the written numbers.
    EXPECT_NEAR(std::sqrt(worst), report["worst_cell_rmse"].Number, 0.01);
    // Cells outside the 200 x 150 picture have no error.
    EXPECT_EQ(report["cell_errors"].Items[127].Items[127].Number, 0);
}

// One three-colour palette and the exact line that fit must print for it.
struct TExactCase {
    const char* Name;
    std::vector<TColorEntry> Colours;
    const char* Out;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Failure messages then show the case name instead of a dump of bytes.
void PrintTo(const TExactCase& c, std::ostream* out) {
    *out << c.Name;
}

class CmdFitExact : public testing::TestWithParam<TExactCase> {};

// Both cases use the same indices and need no reduction in tiles or colours, so any loss can come
// only from storing colours in 5 bits per channel.
TEST_P(CmdFitExact, ExactOnlyWhenNothingWasLost) {
    TTempDir dir;
    TBmpFile bmp;
    bmp.Width = 16;
    bmp.Height = 8;
    bmp.ColorCount = 3;
    bmp.Colors = GetParam().Colours;
    // Index i % 3 over rows of 16 pixels makes the left tile start with 0, 1, 2 and the right one
    // with 2, 0, 1. The two tiles differ, and the expected count of 3 is one more than these two.
    for (int i = 0; i < 128; ++i)
        bmp.Pixels.push_back(static_cast<std::uint8_t>(i % 3));
    const std::string picture = dir.Write("small.bmp", BuildBmp(bmp));
    const TCliRun fit = RunCli({"fit", picture});
    EXPECT_EQ(fit.ExitCode, 0) << fit.Err;
    EXPECT_EQ(fit.Out, GetParam().Out);
}

// A channel keeps its top five bits and repeats the highest of them below: 200 becomes 25, which
// reads back as 25 * 8 + 6 = 206. The first case already has that form and is exact. In the
// second, the squared errors are 38 for each of 43 pixels and 65 for each of 42, 4364 in all; over
// 384 channel values that is a mean of 11.36, or 37.58 dB.
INSTANTIATE_TEST_SUITE_P(
    Colours, CmdFitExact,
    testing::Values(TExactCase{"console_colours",
                               {BmpColor(0, 0, 0), BmpColor(206, 99, 49), BmpColor(8, 255, 24)},
                               "tiles: 3 colours: 3 psnr: exact\n"},
                    // The same colours with their low bits set, which the palette file cannot keep.
                    TExactCase{"other_colours",
                               {BmpColor(0, 0, 0), BmpColor(200, 100, 50), BmpColor(10, 250, 30)},
                               "tiles: 3 colours: 3 psnr: 37.58 dB\n"}),
    [](const testing::TestParamInfo<TExactCase>& info) { return std::string(info.param.Name); });

// A command line that must fail, with its exit code and the beginning of its message.
struct TFailureCase {
    const char* Name;
    std::vector<std::string> Args; // "@" stands for a broken picture file
    int ExitCode;
    const char* ErrStart;
};
void PrintTo(const TFailureCase& c, std::ostream* out) {
    *out << c.Name;
}

class CmdFitFailure : public testing::TestWithParam<TFailureCase> {};

TEST_P(CmdFitFailure, ExitCodeAndMessage) {
    TTempDir dir;
    // The full PNG signature followed by three stray bytes: enough to be recognised as a PNG, too
    // little for even one chunk.
    const std::string broken =
        dir.Write("broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3});
    std::vector<std::string> args = GetParam().Args;
    for (std::string& arg : args)
        if (arg == "@") arg = broken;
    // Only the first @ in the message is replaced, while an argument is replaced only if it is
    // exactly @. The path is known only at run time, which is why the cases cannot hold it.
    std::string errStart = GetParam().ErrStart;
    if (const std::size_t at = errStart.find('@'); at != std::string::npos) errStart.replace(at, 1, broken);
    const TCliRun run = RunCli(args);
    EXPECT_EQ(run.ExitCode, GetParam().ExitCode);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(run.Err.rfind(errStart, 0), 0u) << run.Err;
    EXPECT_EQ(run.Out, "");
}

// Exit code 1 stands for a picture that cannot be read, 2 for bad usage. The usage cases also name
// the broken picture, so they show that options are checked before the picture is decoded. The
// numbers sit just outside the limits: 257 tiles, and an offset of 8 where a tile has pixels 0 to
// 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, CmdFitFailure,
    testing::Values(
        TFailureCase{"broken_png", {"fit", "@"}, 1, "tarnwick-cli: @: PNG picture is not valid"},
        TFailureCase{"missing_file", {"fit", "/nonexistent/picture.png"}, 1, ""},
        TFailureCase{"colours_zero", {"fit", "@", "--colors", "0"}, 2, "tarnwick-cli: --colors must be"},
        TFailureCase{"tiles_too_many", {"fit", "@", "--tiles", "257"}, 2, "tarnwick-cli: --tiles must be"},
        TFailureCase{"bad_dither", {"fit", "@", "--dither", "random"}, 2, "tarnwick-cli: --dither must be"},
        TFailureCase{"align_past_7", {"fit", "@", "--align", "8,0"}, 2, "tarnwick-cli: --align must be"},
        TFailureCase{"align_one_number", {"fit", "@", "--align", "3"}, 2, "tarnwick-cli: --align must be"},
        TFailureCase{"align_word", {"fit", "@", "--align", "best"}, 2, "tarnwick-cli: --align must be"}),
    [](const testing::TestParamInfo<TFailureCase>& info) { return std::string(info.param.Name); });

// A bit depth for an indexed PNG, with or without interlacing.
struct TPaletteCase {
    const char* Name;
    std::uint8_t BitDepth;
    bool Interlaced;
};
void PrintTo(const TPaletteCase& c, std::ostream* out) {
    *out << c.Name;
}

class ConvertPalettePng : public testing::TestWithParam<TPaletteCase> {};

// Builds one picture twice, as PNG and as BMP, from the same colours and indices, and requires
// convert to give the same output for both.
TEST_P(ConvertPalettePng, SameDataAsTheBmpOfTheSameColoursAndIndices) {
    const TPaletteCase c = GetParam();
    const int colours = 1 << c.BitDepth;
    // Neither side is a multiple of 8, so the tiles at the right and bottom edges are only partly
    // covered: 12 x 9 tiles in all.
    constexpr int Width = 90, Height = 70;
    TPngFile png;
    png.Width = Width;
    png.Height = Height;
    // Colour type 3 is PNG's indexed kind, whose samples are palette indices.
    png.ColorType = 3;
    png.BitDepth = c.BitDepth;
    png.Interlaced = c.Interlaced;
    TBmpFile bmp;
    bmp.Width = Width;
    bmp.Height = Height;
    bmp.ColorCount = static_cast<std::uint32_t>(colours);
    for (int i = 0; i < colours; ++i) {
        // The casts wrap modulo 256. Blue alone differs for each i, so no two entries are equal.
        const auto r = static_cast<std::uint8_t>(i * 53 + 7), g = static_cast<std::uint8_t>(i * 29),
                   b = static_cast<std::uint8_t>(255 - i);
        png.Palette.push_back({r, g, b});
        bmp.Colors.push_back(BmpColor(r, g, b));
    }
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            // The first two terms change from tile to tile and the last within a tile. At x = 17,
            // y = 9 the sum is 10 + 3 + 0 = 13, which gives index 1 with 2 or 4 colours and 13
            // with 16. The sum never exceeds 81, so at 8 bits the remainder changes nothing.
            const int index = (x / 8 * 5 + y / 8 * 3 + (x * y) % 3) % colours;
            png.Samples.push_back(static_cast<std::uint16_t>(index));
            bmp.Pixels.push_back(static_cast<std::uint8_t>(index));
        }
    TTempDir dir;
    // Output names derive from the input name, so the two runs cannot overwrite each other and may
    // be evaluated in either order. The check is EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    const auto convert = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const TCliRun run = RunCli({"convert", dir.Write(name, bytes), "--vram", dir.Path(name + ".vram"),
                                    "--palette", dir.Path(name + ".pal")});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return run.Out;
    };
    EXPECT_EQ(convert("picture.png", BuildPng(png)), convert("picture.bmp", BuildBmp(bmp)));
    EXPECT_EQ(dir.Read("picture.png.vram"), dir.Read("picture.bmp.vram"));
    EXPECT_EQ(dir.Read("picture.png.pal"), dir.Read("picture.bmp.pal"));
}

INSTANTIATE_TEST_SUITE_P(
    Depths, ConvertPalettePng,
    testing::Values(TPaletteCase{"bits1", 1, false}, TPaletteCase{"bits2_interlaced", 2, true},
                    TPaletteCase{"bits4", 4, false}, TPaletteCase{"bits8_interlaced", 8, true}),
    [](const testing::TestParamInfo<TPaletteCase>& info) { return std::string(info.param.Name); });

TEST(ConvertPalettePng, TrueColourPngPointsToFit) {
    TTempDir dir;
    const TCliRun run = RunCli({"convert", dir.Write("photo.png", TrueColourPng(16, 16))});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err,
              "tarnwick-cli: " + dir.Path("photo.png") +
                  ": PNG picture is not an indexed (palette) picture; \"tarnwick-cli fit\" takes it\n");
}

// A known shift of the art's grid, the --align argument, and the offset expected on standard
// output and in the report.
struct TAlignCase {
    const char* Name;
    const char* Align;
    int ShiftX, ShiftY;
    const char* Offset; // the first line
    const char* JsonOffset;
};
void PrintTo(const TAlignCase& c, std::ostream* out) {
    *out << c.Name;
}

class CmdFitAlign : public testing::TestWithParam<TAlignCase> {};

// With --align, an offset line comes before the usual summary and the report gains an offset key
// after colours.
TEST_P(CmdFitAlign, OffsetLineAndReport) {
    const TAlignCase c = GetParam();
    TTempDir dir;
    const std::string picture = dir.Write(
        "art.png",
        EncodeRgbaPng(MakeFitPicture({"art", TFitPictureKind::GridArt, 160, 96, 5, 16, c.ShiftX, c.ShiftY})));
    const TCliRun fit = RunCli({"fit", picture, "--align", c.Align, "--report", dir.Path("fit.json")});
    ASSERT_EQ(fit.ExitCode, 0) << fit.Err;
    // If there were no newline, npos + 1 would wrap to 0 and give an empty string, so the
    // comparison fails instead of substr throwing.
    EXPECT_EQ(fit.Out.substr(0, fit.Out.find('\n') + 1), c.Offset);
    EXPECT_TRUE(std::regex_match(fit.Out.substr(fit.Out.find('\n') + 1),
                                 std::regex("tiles: \\d+ colours: \\d+ psnr: (exact|\\d+\\.\\d\\d dB)\n")))
        << fit.Out;
    const std::vector<std::uint8_t> bytes = dir.Read("fit.json");
    const std::string json(bytes.begin(), bytes.end());
    const TJsonValue report = TJsonReader::Parse(json);
    EXPECT_EQ(report.Keys(), (std::vector<std::string>{"tiles", "colours", "offset", "psnr", "oklab_drift",
                                                       "worst_cell_rmse", "cell_errors"}));
    // Searches the raw text, so the spacing inside the brackets is checked as well as the numbers.
    EXPECT_NE(json.find(c.JsonOffset), std::string::npos) << json.substr(0, 80);
}

// The offset found by auto completes the shift to a whole tile: 3 + 5 = 8 and 6 + 2 = 8. A fixed
// offset is reported as given even where it does not suit the grid, and 0,0 still prints its line.
INSTANTIATE_TEST_SUITE_P(
    Placements, CmdFitAlign,
    testing::Values(TAlignCase{"auto_finds_the_grid", "auto", 3, 6, "offset: 5 2\n", "\"offset\": [5, 2]"},
                    TAlignCase{"fixed", "2,7", 3, 6, "offset: 2 7\n", "\"offset\": [2, 7]"},
                    TAlignCase{"fixed_at_the_top_left", "0,0", 0, 0, "offset: 0 0\n", "\"offset\": [0, 0]"}),
    [](const testing::TestParamInfo<TAlignCase>& info) { return std::string(info.param.Name); });

// The offset appears only on request: neither the line nor the report key may show up without
// --align.
TEST(CmdFit, WithoutAlignNoOffset) {
    TTempDir dir;
    const std::string picture = dir.Write("photo.png", TrueColourPng(40, 24));
    const TCliRun fit = RunCli({"fit", picture, "--report", dir.Path("fit.json")});
    ASSERT_EQ(fit.ExitCode, 0) << fit.Err;
    EXPECT_EQ(fit.Out.rfind("tiles: ", 0), 0u) << fit.Out;
    const std::vector<std::uint8_t> bytes = dir.Read("fit.json");
    const std::vector<std::string> keys = TJsonReader::Parse(std::string(bytes.begin(), bytes.end())).Keys();
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "offset"), keys.end());
}

// Paint programs save 256-colour pictures run-length compressed: convert refuses them as ever and
// says what takes them; fit takes them.
TEST(CmdFit, RunLengthBmpIsFittedAndConvertSaysSo) {
    TTempDir dir;
    for (const int bits : {4, 8}) {
        TBmpFile bmp;
        bmp.Width = 24;
        bmp.Height = 16;
        bmp.BitsPerPixel = static_cast<std::uint16_t>(bits);
        // The BMP header's codes: 1 is RLE8 and 2 is RLE4.
        bmp.Compression = bits == 8 ? 1 : 2;
        for (int i = 0; i < 16; ++i)
            bmp.Colors.push_back(BmpColor(static_cast<std::uint8_t>(i * 16), 0, 0));
        bmp.ColorCount = 16;
        std::vector<std::uint8_t> pixels;
        // Each row has a single colour, its own row number, so the three tiles across are alike
        // and only the upper and lower halves differ. All 16 reds are used, and some cannot be
        // kept in 5 bits: 240 comes back as 247. That is why a number is expected and not "exact".
        for (int i = 0; i < 24 * 16; ++i)
            pixels.push_back(static_cast<std::uint8_t>(i / 24 % 16));
        bmp.PixelData = RunLengthEncode(pixels, 24, 16, bits);
        const std::string name = "rle" + std::to_string(bits) + ".bmp";
        const std::string picture = dir.Write(name, BuildBmp(bmp));
        const TCliRun convert = RunCli({"convert", picture});
        EXPECT_EQ(convert.ExitCode, 1);
        EXPECT_EQ(convert.Err,
                  "tarnwick-cli: " + picture + ": color depth must be 1, 4 or 8 bits per pixel\n" +
                      "tarnwick-cli: " + picture + ": the file is compressed (RLE" + std::to_string(bits) +
                      "): \"tarnwick-cli fit\" takes it, or save it uncompressed\n");
        const TCliRun fit = RunCli({"fit", picture});
        EXPECT_EQ(fit.ExitCode, 0) << fit.Err;
        EXPECT_TRUE(std::regex_match(fit.Out, std::regex("tiles: 3 colours: 16 psnr: \\d+\\.\\d\\d dB\n")))
            << fit.Out;
    }
}

} // namespace
