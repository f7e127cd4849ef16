#include "BmpBuilder.h"
#include "CaughtError.h"
#include "ConsoleColour.h"
#include "FitPicture.h"
#include "FitPictures.h"
#include "KMeansBaseline.h"
#include "Mode7Formats.h"
#include "PngBuilder.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>

namespace {

bool SameWorkspace(const TMode7Data& a, const TMode7Data& b) {
    return a.Palette == b.Palette && a.TileCount == b.TileCount && a.Tilemap == b.Tilemap &&
           a.Tiles == b.Tiles && a.MapPicture.ColorTable == b.MapPicture.ColorTable &&
           a.MapPicture.ByteCount() == b.MapPicture.ByteCount() &&
           std::memcmp(a.MapPicture.Data(), b.MapPicture.Data(), a.MapPicture.ByteCount()) == 0;
}

// The part of a generated picture at its top-left, so that tests stay quick.
TRgbaPicture Crop(const TRgbaPicture& picture, int width, int height) {
    TRgbaPicture part;
    part.Width = part.SourceWidth = width;
    part.Height = part.SourceHeight = height;
    for (int y = 0; y < height; ++y)
        part.Pixels.insert(part.Pixels.end(), picture.Pixels.begin() + std::size_t(y) * picture.Width * 4,
                           picture.Pixels.begin() + (std::size_t(y) * picture.Width + width) * 4);
    return part;
}

const TFitPictureRecipe& Recipe(const std::string& name) {
    for (const TFitPictureRecipe& recipe : FitPictureSet())
        if (recipe.Name == name) return recipe;
    throw std::runtime_error("no test picture " + name);
}

// Checks what every fit result must hold, whatever the picture.
void ExpectWellFormed(const TFitResult& result, const TFitOptions& options) {
    const TMode7Data& data = *result.Data;
    EXPECT_GE(data.TileCount, 1);
    EXPECT_LE(data.TileCount, options.Tiles);
    EXPECT_LE(result.Quality.ColorsUsed, options.Colors);
    EXPECT_EQ(data.MapPicture.ColorTable, data.Palette);
    // Tiles are numbered in the order the tilemap first uses them.
    int next = 0;
    for (std::uint8_t tile : data.Tilemap) {
        ASSERT_LE(tile, next);
        if (tile == next) ++next;
    }
    EXPECT_EQ(next, data.TileCount);
    // The map picture is what the tiles and tilemap draw.
    TMode7Data drawn = data;
    drawn.RenderTilemap();
    EXPECT_TRUE(std::memcmp(drawn.MapPicture.Data(), data.MapPicture.Data(), data.MapPicture.ByteCount()) ==
                0);
}

std::vector<std::uint8_t> IndexedBmp(int width, int height, int colours, int cellKinds) {
    TBmpFile bmp;
    bmp.Width = width;
    bmp.Height = height;
    for (int i = 0; i < colours; ++i)
        bmp.Colors.push_back(BmpColor(static_cast<std::uint8_t>(i * 37),
                                      static_cast<std::uint8_t>(255 - i * 11),
                                      static_cast<std::uint8_t>(i * 5 + 3)));
    bmp.Pixels.resize(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int cell = (y / 8 * 131 + x / 8 * 17) % cellKinds;
            bmp.Pixels[std::size_t(y) * width + x] =
                static_cast<std::uint8_t>((cell * 7 + (x % 8) * (y % 8 + cell)) % colours);
        }
    return BuildBmp(bmp);
}

struct TBmpCase {
    const char* Name;
    int Width, Height, Colours, CellKinds;
};
void PrintTo(const TBmpCase& c, std::ostream* out) {
    *out << c.Name;
}

class FitFitsAlready : public testing::TestWithParam<TBmpCase> {};

TEST_P(FitFitsAlready, IndexedBmpGivesWhatTheImportGives) {
    const TBmpCase c = GetParam();
    const std::vector<std::uint8_t> bytes = IndexedBmp(c.Width, c.Height, c.Colours, c.CellKinds);
    TMode7Data imported;
    ASSERT_EQ(imported.ImportPictureFromBytes(bytes), TLoadResult::Done);
    ASSERT_LE(imported.TileCount, 256);
    const TFitResult fitted = FitPictureFile(bytes, TFitOptions{});
    EXPECT_TRUE(SameWorkspace(*fitted.Data, imported));
    EXPECT_TRUE(fitted.Quality.Exact);
    EXPECT_TRUE(std::isinf(fitted.Quality.Psnr));
}

INSTANTIATE_TEST_SUITE_P(Pictures, FitFitsAlready,
                         testing::Values(TBmpCase{"small_short_table", 100, 60, 20, 30},
                                         TBmpCase{"whole_map_256_colours", 1024, 1024, 256, 255},
                                         TBmpCase{"wider_than_the_map", 1500, 40, 200, 90}),
                         [](const testing::TestParamInfo<TBmpCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST(FitPicture, TrueColourThatFitsIsKeptInConsoleColours) {
    // Up to 300 colours, but at most 200 once snapped to the console's levels; 130 distinct cells.
    TRgbaPicture picture;
    picture.Width = picture.SourceWidth = 100;
    picture.Height = picture.SourceHeight = 80;
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x) {
            const int colour = (((y / 8) * 13 + x / 8) * 2 + (x + y) % 3) % 300;
            const int level = colour % 200;
            const int nudge = colour >= 200 && level % 32 < 31 ? 1 : 0;
            picture.Pixels.insert(picture.Pixels.end(),
                                  {static_cast<std::uint8_t>(ConsoleColour::Shown(level % 32) + nudge),
                                   static_cast<std::uint8_t>(ConsoleColour::Shown(level / 32 * 4)),
                                   static_cast<std::uint8_t>(ConsoleColour::Shown(31 - level % 32)), 255});
        }
    const TFitResult result = FitPicture(picture, TFitOptions{});
    ExpectWellFormed(result, TFitOptions{});
    EXPECT_TRUE(result.Quality.Exact);
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x) {
            const TColorEntry shown = result.Data->Palette[result.Data->MapPicture.Row(y)[x]];
            const std::uint8_t* want = &picture.Pixels[(std::size_t(y) * picture.Width + x) * 4];
            ASSERT_EQ(shown.Red, ConsoleColour::Snap(want[0]));
            ASSERT_EQ(shown.Green, ConsoleColour::Snap(want[1]));
            ASSERT_EQ(shown.Blue, ConsoleColour::Snap(want[2]));
        }
}

TEST(FitPicture, SnapsToTheNearestShownLevel) {
    for (int v = 0; v < 256; ++v) {
        const int shown = ConsoleColour::Snap(v);
        for (int level = 0; level < 32; ++level)
            ASSERT_LE(std::abs(shown - v), std::abs(ConsoleColour::Shown(level) - v)) << v;
    }
    // The palette file keeps the top five bits of each channel: the level comes back unchanged.
    for (int level = 0; level < 32; ++level)
        EXPECT_EQ(ConsoleColour::Shown(level) >> 3, level);
    EXPECT_EQ(ConsoleColour::Snap(255), 255);
    // Halfway between two shown levels goes to the lower one.
    EXPECT_EQ(ConsoleColour::Snap(4), 0);
    EXPECT_EQ(ConsoleColour::Snap(5), 8);
    EXPECT_EQ(ConsoleColour::Snap(250), 247);
    EXPECT_EQ(ConsoleColour::Snap(252), 255);
}

struct TBudgetCase {
    const char* Name;
    const char* Picture;
    TFitOptions Options;
    double MinPsnr;
};
void PrintTo(const TBudgetCase& c, std::ostream* out) {
    *out << c.Name;
}

class FitBudgets : public testing::TestWithParam<TBudgetCase> {};

TEST_P(FitBudgets, ResultKeepsTheBudgetsInConsoleColoursAndIsRepeatable) {
    const TBudgetCase c = GetParam();
    const TRgbaPicture picture = Crop(MakeFitPicture(Recipe(c.Picture)), 192, 128);
    const TFitResult result = FitPicture(picture, c.Options);
    ExpectWellFormed(result, c.Options);
    EXPECT_FALSE(result.Quality.Exact);
    EXPECT_GT(result.Quality.Psnr, c.MinPsnr);
    for (const TColorEntry& colour : result.Data->Palette)
        for (int channel : {colour.Red, colour.Green, colour.Blue})
            ASSERT_EQ(ConsoleColour::Snap(channel), channel);
    const TFitResult again = FitPicture(picture, c.Options);
    EXPECT_TRUE(SameWorkspace(*again.Data, *result.Data));
}

INSTANTIATE_TEST_SUITE_P(
    Options, FitBudgets,
    testing::Values(TBudgetCase{"photo_defaults", "photo", {}, 30},
                    TBudgetCase{"photo_16_colours_32_tiles", "photo", {16, 32, TDither::None}, 20},
                    TBudgetCase{"painted_ordered", "painted_grass", {32, 64, TDither::Ordered}, 20},
                    TBudgetCase{"noise_diffusion", "noise", {64, 100, TDither::Diffusion}, 15},
                    TBudgetCase{"pixel_art_one_tile", "pixel_art", {8, 1, TDither::None}, 3}),
    [](const testing::TestParamInfo<TBudgetCase>& info) { return std::string(info.param.Name); });

class FitBeatsBaseline : public testing::TestWithParam<const char*> {};

TEST_P(FitBeatsBaseline, AtSmallBudgets) {
    const TRgbaPicture picture = Crop(MakeFitPicture(Recipe(GetParam())), 192, 128);
    const TFitOptions options{24, 48, TDither::None};
    const double fit = FitPicture(picture, options).Quality.Psnr;
    const double baseline = KMeansBaselinePsnr(picture, options.Colors, options.Tiles);
    EXPECT_GE(fit, baseline) << "fit " << fit << " dB, baseline " << baseline << " dB";
}

INSTANTIATE_TEST_SUITE_P(Pictures, FitBeatsBaseline,
                         testing::Values("photo", "noise", "painted_stone", "pixel_art", "gradient"));

TEST(FitPicture, ClearPixelsTakeColourZero) {
    TRgbaPicture picture;
    picture.Width = picture.SourceWidth = 64;
    picture.Height = picture.SourceHeight = 32;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool clear = (x / 8 + y / 8) % 3 == 0;
            picture.Pixels.insert(picture.Pixels.end(), {static_cast<std::uint8_t>(clear ? 0 : 8 * (x % 8)),
                                                         0, static_cast<std::uint8_t>(clear ? 0 : 255),
                                                         static_cast<std::uint8_t>(clear ? 0 : 255)});
        }
    // Lossless, and lossy with each of the three kinds of cell (clear, blue, the black fill) a tile.
    for (const TFitOptions options : {TFitOptions{}, TFitOptions{4, 3, TDither::None}}) {
        const TFitResult result = FitPicture(picture, options);
        ExpectWellFormed(result, options);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool clear = picture.Pixels[(std::size_t(y) * 64 + x) * 4 + 3] == 0;
                // Whole clear cells stay clear; opaque pixels never take the clear entry.
                ASSERT_EQ(result.Data->MapPicture.Row(y)[x] == 0, clear)
                    << x << "," << y << " colours " << options.Colors;
            }
    }
}

TEST(FitPicture, CancelStopsWithoutAResult) {
    const TRgbaPicture picture = Crop(MakeFitPicture(Recipe("photo")), 128, 128);
    std::vector<int> steps;
    TFitControl control;
    control.Progress = [&](int percent) { steps.push_back(percent); };
    control.Cancelled = [&] { return steps.size() >= 3; };
    EXPECT_THROW(FitPicture(picture, TFitOptions{16, 16, TDither::None}, control), TFitCancelled);
    ASSERT_EQ(steps.size(), 3u);
    control.Cancelled = nullptr;
    steps.clear();
    FitPicture(picture, TFitOptions{16, 16, TDither::None}, control);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_EQ(steps.back(), 100);
}

struct TUnreadableCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    const char* Message;
};
void PrintTo(const TUnreadableCase& c, std::ostream* out) {
    *out << c.Name;
}

// One pixel of 24 bits: blue 40, green 80, red 200.
std::vector<std::uint8_t> Bmp24() {
    TBmpFile bmp;
    bmp.BitsPerPixel = 24;
    bmp.PixelData = std::vector<std::uint8_t>{40, 80, 200, 0};
    return BuildBmp(bmp);
}

class FitUnreadable : public testing::TestWithParam<TUnreadableCase> {};

TEST_P(FitUnreadable, OneLineError) {
    const auto error = CaughtError([&] { FitPictureFile(GetParam().Bytes, TFitOptions{}); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(std::string(error->what()), GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Files, FitUnreadable,
                         testing::Values(TUnreadableCase{"empty", {}, "file too small"},
                                         TUnreadableCase{"not_a_picture",
                                                         {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l',
                                                          'd', '!', '!', '!', '!'},
                                                         "Bitmap image is not valid"},
                                         TUnreadableCase{"png_cut",
                                                         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0},
                                                         "PNG picture is not valid: end of stream"}),
                         [](const testing::TestParamInfo<TUnreadableCase>& info) {
                             return std::string(info.param.Name);
                         });

// A true-colour BMP is fitted like a PNG: its pixel comes out in the nearest console colour.
TEST(FitPictureFile, TakesATrueColourBmp) {
    const TFitResult result = FitPictureFile(Bmp24(), TFitOptions{});
    ASSERT_TRUE(result.Data);
    const TColorEntry shown = result.Data->Palette[result.Data->MapPicture.Row(0)[0]];
    EXPECT_EQ(shown.Red, 198);
    EXPECT_EQ(shown.Green, 82);
    EXPECT_EQ(shown.Blue, 41);
    EXPECT_TRUE(result.Quality.Exact);
}
} // namespace
