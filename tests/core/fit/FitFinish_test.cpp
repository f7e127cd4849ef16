// What every lossy fit ends with: each cell on the tile that shows it best against the picture in
// the console's colours, every tile slot and palette entry used where the picture has cells and
// colours for them, clear pixels on colour 0 alone, and the same bytes on any number of threads.

#include "ConsoleColour.h"
#include "FitFinish.h"
#include "FitPicture.h"
#include "FitPictures.h"
#include "FitQuality.h"
#include "FitTestOptions.h"
#include "NearestTiles.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int Side = TMode7Data::MapSide;
constexpr int Cells = TMode7Data::MapCells;

TRgbaPicture Generated(const char* name, int width, int height) {
    for (const TFitPictureRecipe& recipe : FitPictureSet())
        if (std::string(recipe.Name) == name) return Crop(MakeFitPicture(recipe), width, height);
    throw std::runtime_error(std::string("no test picture ") + name);
}

// A smooth ramp: red grows to the right, green downwards, blue across both, in eight bits, so
// that most pixels lie between the console's levels.
TRgbaPicture Ramp(int width, int height) {
    TRgbaPicture picture;
    picture.Width = picture.SourceWidth = width;
    picture.Height = picture.SourceHeight = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.Pixels.insert(picture.Pixels.end(),
                                  {static_cast<std::uint8_t>(x * 255 / (width - 1)),
                                   static_cast<std::uint8_t>(y * 255 / (height - 1)),
                                   static_cast<std::uint8_t>((x + y) * 127 / (width + height - 2) + 64),
                                   255});
    return picture;
}

// How many cells of the map differ as the console would hold the picture.
int DistinctCells(const TRgbaPicture& picture) {
    std::set<std::vector<int>> cells;
    const nearest_tiles::TWanted wanted = nearest_tiles::Wanted(picture);
    for (int c = 0; c < Cells * Cells; ++c) {
        std::vector<int> cell;
        for (int p = 0; p < 64; ++p) {
            const std::size_t at = std::size_t((c / Cells) * 8 + p / 8) * Side + (c % Cells) * 8 + p % 8;
            const auto& rgb = wanted.Rgb[at];
            cell.push_back(wanted.Clear[at] ? -1 : ConsoleColour::Key(rgb[0], rgb[1], rgb[2]));
        }
        cells.insert(cell);
    }
    return static_cast<int>(cells.size());
}

int DistinctColours(const TRgbaPicture& picture) {
    std::set<int> keys;
    for (std::size_t i = 0; i < picture.Pixels.size(); i += 4)
        keys.insert(picture.Pixels[i + 3] == 0 ? -1
                                               : ConsoleColour::Key(picture.Pixels[i], picture.Pixels[i + 1],
                                                                    picture.Pixels[i + 2]));
    if (picture.Width < Side || picture.Height < Side) keys.insert(0); // the black fill
    return static_cast<int>(keys.size());
}

struct TFinishCase {
    const char* Name;
    const char* Picture; // a generated picture, or "ramp"
    int Width, Height;   // of its top-left part
    TFitOptions Options;
    // The tiles leave room for the budget's colours: one tile, for instance, shows its cells' mean
    // in each pixel, and a mean of smooth cells takes a few colours at most.
    bool AllColours = true;
};
void PrintTo(const TFinishCase& c, std::ostream* out) {
    *out << c.Name;
}

// Made in the test, not in the table, so that a run of any other test does not pay for it.
TRgbaPicture PictureOf(const TFinishCase& c) {
    return std::string(c.Picture) == "ramp" ? Ramp(c.Width, c.Height)
                                            : Generated(c.Picture, c.Width, c.Height);
}

// The entry search gives what trying every entry gives, the lowest of equally good ones, on
// palettes of any values: few distinct levels (many ties), repeated entries, one green for all,
// a reserved first entry, a single entry.
TEST(EntrySearch, GivesTheBestEntryOfAllTheLowestOnTies) {
    std::mt19937 random(77);
    struct TPaletteCase {
        int Entries, First, Levels; // channel values among Levels values spread over 0..255
        bool OneGreen;
    };
    for (const TPaletteCase& c :
         {TPaletteCase{256, 0, 32, false}, TPaletteCase{256, 1, 4, false}, TPaletteCase{40, 1, 256, false},
          TPaletteCase{64, 0, 3, true}, TPaletteCase{2, 1, 32, false}, TPaletteCase{1, 0, 32, false}}) {
        std::vector<TRgb> palette(c.Entries);
        for (TRgb& colour : palette)
            for (int ch = 0; ch < 3; ++ch) {
                // Whole values, as the console's shown levels are.
                const int value = int(random() % c.Levels) * 255 / std::max(1, c.Levels - 1);
                colour[ch] = static_cast<float>(value);
            }
        if (c.OneGreen)
            for (TRgb& colour : palette)
                colour[1] = 99;
        const TEntrySearch search(palette, c.First);
        for (int trial = 0; trial < 500; ++trial) {
            const std::int64_t weight = 1 + random() % 5000;
            std::array<std::int64_t, 3> sums{};
            for (std::int64_t& sum : sums)
                sum = static_cast<std::int64_t>(random() % (weight * 255 + 1));
            // Now and then exactly an entry's colour, or halfway between two levels.
            if (trial % 7 == 0)
                for (int ch = 0; ch < 3; ++ch)
                    sums[ch] = weight * std::int64_t(palette[trial % c.Entries][ch]);
            int want = -1;
            std::int64_t wantCost = 0;
            for (int k = c.First; k < c.Entries; ++k) {
                std::int64_t cost = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    const std::int64_t v = std::int64_t(palette[k][ch]);
                    cost += weight * v * v - 2 * sums[ch] * v;
                }
                if (want < 0 || cost < wantCost) want = k, wantCost = cost;
            }
            ASSERT_EQ(search.Best(weight, sums.data()), want)
                << c.Entries << "/" << c.Levels << " trial " << trial;
        }
    }
}

class FitFinished : public testing::TestWithParam<TFinishCase> {};

// No cell is left on a tile that shows it worse than another tile of the result does.
TEST_P(FitFinished, EveryCellOnItsNearestTile) {
    const TFinishCase& c = GetParam();
    const TRgbaPicture picture = PictureOf(c);
    const TFitResult result = FitPicture(picture, c.Options);
    const int off = CellsOffNearestTile(*result.Data, picture);
    EXPECT_EQ(off, 0) << "cells off their nearest tile";
}

// Every tile slot is used where the picture has more distinct cells than slots, and every palette
// entry where it has more colours and the tiles leave room for them.
TEST_P(FitFinished, UsesTheWholeBudgetWhereThePictureHasMore) {
    const TFinishCase& c = GetParam();
    const TRgbaPicture picture = PictureOf(c);
    const TFitResult result = FitPicture(picture, c.Options);
    // Every picture of the table has more distinct cells than its tiles.
    ASSERT_GT(DistinctCells(picture), c.Options.Tiles);
    EXPECT_EQ(result.Data->TileCount, c.Options.Tiles);
    if (DistinctColours(picture) > c.Options.Colors && c.AllColours) {
        EXPECT_EQ(result.Quality.ColorsUsed, c.Options.Colors);
    }
}

// Threads share the work and never change a byte of the result.
TEST_P(FitFinished, SameBytesOnOneTwoAndEightThreads) {
    const TFinishCase& c = GetParam();
    const TRgbaPicture picture = PictureOf(c);
    TFitOptions options = c.Options;
    options.Jobs = 1;
    const TFitResult one = FitPicture(picture, options);
    for (const int jobs : {2, 8}) {
        options.Jobs = jobs;
        const TFitResult many = FitPicture(picture, options);
        EXPECT_EQ(many.Data->Palette, one.Data->Palette) << jobs;
        EXPECT_EQ(many.Data->Tilemap, one.Data->Tilemap) << jobs;
        EXPECT_EQ(many.Data->Tiles, one.Data->Tiles) << jobs;
        EXPECT_EQ(many.Data->TileCount, one.Data->TileCount) << jobs;
        EXPECT_EQ(many.Quality.Psnr, one.Quality.Psnr) << jobs;
        EXPECT_EQ(many.Quality.Offset, one.Quality.Offset) << jobs;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FitFinished,
    testing::Values(TFinishCase{"photo", "photo", 192, 128, {}},
                    TFinishCase{"photo_24_colours_48_tiles", "photo", 192, 128, Budgets(24, 48)},
                    TFinishCase{"painted_ordered", "painted_stone", 160, 128,
                                Budgets(32, 64, TDither::Ordered)},
                    TFinishCase{"noise_diffusion", "noise", 128, 96, Budgets(64, 100, TDither::Diffusion)},
                    TFinishCase{"pixel_art", "pixel_art", 192, 128, Budgets(64, 100)},
                    TFinishCase{"grid_art", "grid16_shifted", 192, 128, Budgets(24, 48)},
                    TFinishCase{"ramp_64_tiles", "ramp", 192, 128, Budgets(256, 64)},
                    TFinishCase{"ramp", "ramp", 192, 128, {}},
                    TFinishCase{"gradient_one_tile", "gradient", 64, 64, Budgets(8, 1), false}),
    [](const testing::TestParamInfo<TFinishCase>& info) { return std::string(info.param.Name); });

// A smooth ramp comes out in bands: along each row of cells the shown red never falls, down each
// column the shown green never falls, as in the picture.
TEST(FitFinished, RampWithoutMottle) {
    for (const int tiles : {64, 256}) {
        SCOPED_TRACE(tiles);
        const TRgbaPicture picture = Ramp(192, 128);
        const TFitResult result = FitPicture(picture, Budgets(256, tiles));
        const TMode7Data& data = *result.Data;
        const auto mean = [&](int cx, int cy, int channel) {
            int sum = 0;
            for (int p = 0; p < 64; ++p) {
                const TColorEntry entry = data.Palette[data.MapPicture.Row(cy * 8 + p / 8)[cx * 8 + p % 8]];
                sum += ConsoleColour::Shown((channel == 0 ? entry.Red : entry.Green) >> 3);
            }
            return sum;
        };
        for (int cy = 0; cy < 16; ++cy)
            for (int cx = 1; cx < 24; ++cx)
                ASSERT_GE(mean(cx, cy, 0), mean(cx - 1, cy, 0)) << cx << "," << cy;
        for (int cx = 0; cx < 24; ++cx)
            for (int cy = 1; cy < 16; ++cy)
                ASSERT_GE(mean(cx, cy, 1), mean(cx, cy - 1, 1)) << cx << "," << cy;
    }
}

// Pictures with clear pixels: a clear pixel always shows colour 0, an opaque one never does.
struct TClearCase {
    const char* Name;
    int ClearKind; // 0: a disc on a clear ground; 1: every fifth pixel clear; 2: clear columns
    TFitOptions Options;
};
void PrintTo(const TClearCase& c, std::ostream* out) {
    *out << c.Name;
}

class FitClear : public testing::TestWithParam<TClearCase> {};

TEST_P(FitClear, ClearPixelsAloneTakeColourZero) {
    const TClearCase& c = GetParam();
    TRgbaPicture picture = Generated("photo", 128, 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x) {
            const bool clear = c.ClearKind == 0   ? (x - 64) * (x - 64) + (y - 48) * (y - 48) > 40 * 40
                               : c.ClearKind == 1 ? (y * 128 + x) % 5 == 0
                                                  : x % 16 < 3;
            std::uint8_t* pixel = &picture.Pixels[(std::size_t(y) * 128 + x) * 4];
            if (clear) pixel[3] = 0;
            // Some opaque pixels are black, which must still not become the clear colour.
            if (!clear && (x + y) % 7 == 0) pixel[0] = pixel[1] = pixel[2] = 0;
        }
    const TFitResult result = FitPicture(picture, c.Options);
    EXPECT_FALSE(result.Quality.Exact);
    const TIndexedPicture& map = result.Data->MapPicture;
    int wrong = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            wrong += (map.Row(y)[x] == 0) != (picture.Pixels[(std::size_t(y) * 128 + x) * 4 + 3] == 0);
    EXPECT_EQ(wrong, 0);
    // Colour 0 of the palette is black, the backdrop.
    EXPECT_EQ(result.Data->Palette[0], TColorEntry{});
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FitClear,
    testing::Values(TClearCase{"disc", 0, {}}, TClearCase{"disc_16_colours_40_tiles", 0, Budgets(16, 40)},
                    TClearCase{"fifth_pixels", 1, Budgets(64, 100)},
                    TClearCase{"fifth_pixels_diffusion", 1, Budgets(64, 100, TDither::Diffusion)},
                    TClearCase{"columns_ordered", 2, Budgets(32, 60, TDither::Ordered)}),
    [](const testing::TestParamInfo<TClearCase>& info) { return std::string(info.param.Name); });

// A picture that covers the whole map stays at the top-left under --align auto when no other
// placement is lossless: pixels pushed off the map would be lost.
TEST(FitAlignFull, LossyPhotographStaysAtTheTopLeft) {
    TFitOptions options = Budgets(64, 64);
    options.Align = TAlign::Auto;
    const TFitResult result = FitPicture(Generated("photo", 1024, 1024), options);
    EXPECT_TRUE(result.Quality.Aligned);
    EXPECT_EQ(result.Quality.Offset, TMapOffset{});
}

// The printed PSNR covers the whole picture: what an offset pushes off the map counts as lost.
TEST(FitAlignFull, PushedOffPixelsCountAsLost) {
    // Two colours in stripes of whole cells: lossless at the top-left.
    TRgbaPicture picture;
    picture.Width = picture.SourceWidth = Side;
    picture.Height = picture.SourceHeight = 16;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < Side; ++x) {
            const std::uint8_t v = (x / 8) % 2 ? 255 : 0;
            picture.Pixels.insert(picture.Pixels.end(), {v, v, v, 255});
        }
    EXPECT_TRUE(FitPicture(picture, TFitOptions{}).Quality.Exact);
    TFitOptions shifted;
    shifted.Align = TAlign::Fixed;
    shifted.Offset = {1, 0};
    const TFitResult result = FitPicture(picture, shifted);
    EXPECT_FALSE(result.Quality.Exact);
    // The last column (white, 16 pixels) is off the map; every other pixel is shown as it is.
    const double mse = 16.0 * 3 * 255 * 255 / (3.0 * Side * 16);
    EXPECT_NEAR(result.Quality.Psnr, 10 * std::log10(255.0 * 255.0 / mse), 0.01);
    // --align auto keeps such a picture where it is lossless.
    TFitOptions automatic;
    automatic.Align = TAlign::Auto;
    EXPECT_EQ(FitPicture(picture, automatic).Quality.Offset, TMapOffset{});
}

} // namespace
