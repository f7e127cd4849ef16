/*
 * Runs the picture fit from start to finish on generated pictures and small BMP and PNG files, and
 * compares the palette, tiles, tilemap and quality figures it returns with values worked out here.
 * Most tests build a picture, call FitPicture or FitPictureFile with a budget of colours and
 * tiles, pass the result to ExpectWellFormed and then look at the map pixel by pixel through the
 * palette. Tables of cases feed the parameterised tests. PSNR bounds are in dB; some follow from
 * arithmetic on console levels, others are floors set close to what the fit reaches.
 */
#include "BmpBuilder.h"
#include "CaughtError.h"
#include "ConsoleColour.h"
#include "FitPicture.h"
#include "FitPictures.h"
#include "FitTestOptions.h"
#include "KMeansBaseline.h"
#include "Mode7Formats.h"
#include "PngBuilder.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>

namespace {

// Equal means the same bytes throughout, not merely the same look: two results that number their
// colours or tiles differently are unequal. The byte counts are compared before memcmp, so it
// never reads past the end of a smaller map.
bool SameWorkspace(const TMode7Data& a, const TMode7Data& b) {
    return a.Palette == b.Palette && a.TileCount == b.TileCount && a.Tilemap == b.Tilemap &&
           a.Tiles == b.Tiles && a.MapPicture.ColorTable == b.MapPicture.ColorTable &&
           a.MapPicture.ByteCount() == b.MapPicture.ByteCount() &&
           std::memcmp(a.MapPicture.Data(), b.MapPicture.Data(), a.MapPicture.ByteCount()) == 0;
}

// An unknown name throws, so a mistyped case fails its test instead of quietly running on some
// other picture.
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
    // `next` is the lowest tile number not met so far, so an entry may repeat an earlier tile or
    // be exactly `next`. The map 0, 0, 1, 0, 2 passes; 0, 2 fails at once, because 2 is above 1.
    for (std::uint8_t tile : data.Tilemap) {
        ASSERT_LE(tile, next);
        if (tile == next) ++next;
    }
    // Equality here also rules out tiles that are counted but that no map entry uses.
    EXPECT_EQ(next, data.TileCount);
    // The map picture is what the tiles and tilemap draw.
    TMode7Data drawn = data;
    // Drawing is done on the copy; drawing into the result itself would overwrite the picture it
    // is to be compared with.
    drawn.RenderTilemap();
    EXPECT_TRUE(std::memcmp(drawn.MapPicture.Data(), data.MapPicture.Data(), data.MapPicture.ByteCount()) ==
                0);
}

// Builds a picture with a known bound on its tiles: a pixel depends on its place in the cell and
// on the cell's kind alone, so whole cells come in at most `cellKinds` patterns. Cells cut by the
// right or bottom edge can add more, as the rest of such a cell lies outside the picture.
std::vector<std::uint8_t> IndexedBmp(int width, int height, int colours, int cellKinds) {
    TBmpFile bmp;
    bmp.Width = width;
    bmp.Height = height;
    // The casts wrap modulo 256, so the values may run over: entry 7 has red 259 - 256 = 3. Since
    // 37 is odd, red differs for each of up to 256 entries and no two entries are the same colour.
    for (int i = 0; i < colours; ++i)
        bmp.Colors.push_back(BmpColor(static_cast<std::uint8_t>(i * 37),
                                      static_cast<std::uint8_t>(255 - i * 11),
                                      static_cast<std::uint8_t>(i * 5 + 3)));
    bmp.Pixels.resize(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // For example, with 30 kinds the cell in row 1, column 2 is (131 + 34) % 30 = 15. With
            // 20 colours its first pixel is then 15 * 7 % 20 = 5.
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
// GoogleTest finds this overload by the parameter's type and prints the name when a case fails;
// without it the message would show the raw bytes of the struct.
void PrintTo(const TBmpCase& c, std::ostream* out) {
    *out << c.Name;
}

class FitFitsAlready : public testing::TestWithParam<TBmpCase> {};

// The import serves as the reference: when an indexed picture already fits, the fit must hand over
// the same palette order, tile order and map, not just the same colours.
TEST_P(FitFitsAlready, IndexedBmpGivesWhatTheImportGives) {
    const TBmpCase c = GetParam();
    const std::vector<std::uint8_t> bytes = IndexedBmp(c.Width, c.Height, c.Colours, c.CellKinds);
    TMode7Data imported;
    ASSERT_EQ(imported.ImportPictureFromBytes(bytes), TLoadResult::Done);
    // A tilemap entry is one byte, so more than 256 tiles could not be kept as they are. This
    // guards the case table: a case that breaks it would no longer test the lossless path.
    ASSERT_LE(imported.TileCount, 256);
    const TFitResult fitted = FitPictureFile(bytes, TFitOptions{});
    EXPECT_TRUE(SameWorkspace(*fitted.Data, imported));
    // The file's colours are not the console's: the data are what the import makes, but the
    // quality says what five bits a channel lose.
    EXPECT_FALSE(fitted.Quality.Exact);
    EXPECT_TRUE(std::isfinite(fitted.Quality.Psnr));
    // Keeping the top five bits moves a channel by at most 7. Even if every channel were off by
    // that much, the PSNR would be 10 log10(255^2 / 49) = 31.2 dB, so a value under 30 means that
    // more than the low bits was lost.
    EXPECT_GT(fitted.Quality.Psnr, 30);
}

// The sizes cover cells cut by the picture's edge (100 and 60 are not multiples of 8), a map with
// no fill at all, and columns beyond the map's 1024 pixels, which both ways of loading have to
// treat alike.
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
            // Cell n, counted 13 to a row, uses colours 2n to 2n + 2, so each cell differs from
            // the others and neighbours share one colour. The last cell, 129, uses 258 to 260.
            const int colour = (((y / 8) * 13 + x / 8) * 2 + (x + y) % 3) % 300;
            // Colours from 200 on reuse the levels from 0 on, with red raised by one. Colour 210
            // has level 10: its red is 82 + 1 = 83, which snaps back to 82 and so merges with
            // colour 10.
            const int level = colour % 200;
            // Level 31 is shown as 255, and one more would wrap to 0 in the cast, a quite
            // different colour. Those pixels keep their red unchanged.
            const int nudge = colour >= 200 && level % 32 < 31 ? 1 : 0;
            // Red gives level % 32 and green gives level / 32, so the 200 levels remain 200
            // different colours after snapping.
            picture.Pixels.insert(picture.Pixels.end(),
                                  {static_cast<std::uint8_t>(ConsoleColour::Shown(level % 32) + nudge),
                                   static_cast<std::uint8_t>(ConsoleColour::Shown(level / 32 * 4)),
                                   static_cast<std::uint8_t>(ConsoleColour::Shown(31 - level % 32)), 255});
        }
    const TFitResult result = FitPicture(picture, TFitOptions{});
    ExpectWellFormed(result, TFitOptions{});
    // A third of the colours are one step off a console level: kept, but not exact.
    EXPECT_FALSE(result.Quality.Exact);
    // An error of 1 in one channel of every pixel would still leave 52.9 dB, so this bound has
    // room for the nudged reds and for little else.
    EXPECT_GT(result.Quality.Psnr, 50);
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x) {
            // Compared through the palette, since the order in which the fit numbers its colours
            // is not part of what this test asks.
            const TColorEntry shown = result.Data->Palette[result.Data->MapPicture.Row(y)[x]];
            const std::uint8_t* want = &picture.Pixels[(std::size_t(y) * picture.Width + x) * 4];
            ASSERT_EQ(shown.Red, ConsoleColour::Snap(want[0]));
            ASSERT_EQ(shown.Green, ConsoleColour::Snap(want[1]));
            ASSERT_EQ(shown.Blue, ConsoleColour::Snap(want[2]));
        }
}

// Pixel art whose cells are over the budget is drawn in its own colours when the budget holds
// just those; a budget with entries to spare fills them with blends for the merged tiles, which
// brings it closer.
TEST(FitPicture, PixelArtKeepsItsColoursAndBlendsWithTheRest) {
    const TRgbaPicture picture = Crop(MakeFitPicture(Recipe("grid16_shifted")), 256, 192);
    std::set<std::uint16_t> own = {0}; // the black around the picture too
    for (std::size_t i = 0; i < picture.Pixels.size(); i += 4)
        own.insert(ConsoleColour::Key(picture.Pixels[i], picture.Pixels[i + 1], picture.Pixels[i + 2]));
    // Sixteen colours of the art and the black. The budgets below count on this: 64 entries then
    // leave at least 47 for blends.
    ASSERT_LE(own.size(), 17u);
    // Collects the console colours in use. It stops at ColorsUsed, so that whatever the palette
    // holds after that cannot pass for a blend.
    const auto held = [](const TFitResult& result) {
        std::set<std::uint16_t> keys;
        for (int i = 0; i < result.Quality.ColorsUsed; ++i) {
            const TColorEntry& entry = result.Data->Palette[i];
            keys.insert(ConsoleColour::Key(entry.Red, entry.Green, entry.Blue));
        }
        return keys;
    };
    // The budget is exactly the number of the picture's own colours, so a single blended entry
    // would have to push one of them out.
    const TFitResult ownOnly = FitPicture(picture, Budgets(int(own.size()), 64, TDither::None));
    for (std::uint16_t key : held(ownOnly))
        EXPECT_TRUE(own.count(key)) << key;
    const TFitResult spare = FitPicture(picture, Budgets(64, 64, TDither::None));
    ExpectWellFormed(spare, Budgets(64, 64, TDither::None));
    std::set<std::uint16_t> blends = held(spare);
    std::erase_if(blends, [&](std::uint16_t key) { return own.count(key) > 0; });
    EXPECT_FALSE(blends.empty());
    // The margin asks for a real gain from the blends; a mere rounding difference between the two
    // runs would not pass.
    EXPECT_GT(spare.Quality.Psnr, ownOnly.Quality.Psnr + 0.2);
}

// Tries all 256 channel values against all 32 levels, so no value can have a level nearer than the
// one Snap gives. Ties pass here whichever way they go; the fixed values at the end settle those.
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
    // Near the top the shown levels are 247 and 255: 250 is 3 from the first and 5 from the
    // second, while 252 is the other way round.
    EXPECT_EQ(ConsoleColour::Snap(250), 247);
    EXPECT_EQ(ConsoleColour::Snap(252), 255);
}

struct TBudgetCase {
    const char* Name;
    const char* Picture;
    TFitOptions Options;
    // In dB, and the result must be above it. It guards quality, while the other checks of the
    // test would also pass for a poor fit.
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
    // Snap leaves a value unchanged only if it is a shown level, so this holds the entire palette,
    // unused entries included, to console colours.
    for (const TColorEntry& colour : result.Data->Palette)
        for (int channel : {colour.Red, colour.Green, colour.Blue})
            ASSERT_EQ(ConsoleColour::Snap(channel), channel);
    // The same input must give the same bytes again; nothing left over from the first run may show
    // in the second.
    const TFitResult again = FitPicture(picture, c.Options);
    EXPECT_TRUE(SameWorkspace(*again.Data, *result.Data));
}

// With one tile, the art and the black around it must share the same 64 pixels over the entire
// map, hence the very low floor of the last case.
INSTANTIATE_TEST_SUITE_P(
    Options, FitBudgets,
    testing::Values(TBudgetCase{"photo_defaults", "photo", {}, 38.7},
                    TBudgetCase{"photo_16_colours_32_tiles", "photo", Budgets(16, 32, TDither::None), 34.45},
                    TBudgetCase{"painted_ordered", "painted_grass", Budgets(32, 64, TDither::Ordered), 32.55},
                    TBudgetCase{"noise_diffusion", "noise", Budgets(64, 100, TDither::Diffusion), 22.7},
                    TBudgetCase{"pixel_art_one_tile", "pixel_art", Budgets(8, 1, TDither::None), 4.95}),
    [](const testing::TestParamInfo<TBudgetCase>& info) { return std::string(info.param.Name); });

class FitBeatsBaseline : public testing::TestWithParam<const char*> {};

// Both sides get the same budgets and are measured in PSNR. The crop has 24 x 16 = 384 cells for
// 48 tiles, so at most one cell in eight could have a tile of its own and the grouping decides the
// outcome.
TEST_P(FitBeatsBaseline, AtSmallBudgets) {
    const TRgbaPicture picture = Crop(MakeFitPicture(Recipe(GetParam())), 192, 128);
    const TFitOptions options = Budgets(24, 48, TDither::None);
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
            // Cells are clear along diagonals, and each cell is wholly clear or wholly opaque. The
            // opaque ones are all alike, with eight blues across, so three tiles are enough for
            // the second budget but four colours are not.
            const bool clear = (x / 8 + y / 8) % 3 == 0;
            picture.Pixels.insert(picture.Pixels.end(), {static_cast<std::uint8_t>(clear ? 0 : 8 * (x % 8)),
                                                         0, static_cast<std::uint8_t>(clear ? 0 : 255),
                                                         static_cast<std::uint8_t>(clear ? 0 : 255)});
        }
    // Lossless, and lossy with each of the three kinds of cell (clear, blue, the black fill) a tile.
    for (const TFitOptions options : {TFitOptions{}, Budgets(4, 3, TDither::None)}) {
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

// Colour 0 is kept for clear pixels only when another colour fits beside it: a one-colour budget
// holds, with clear pixels as black as the fill around the picture.
TEST(FitPicture, OneColourHoldsForAPictureWithClearPixels) {
    // The picture is only 3 pixels high, so every cell it touches also holds black fill. Clear,
    // blue and black thus meet inside one cell, and a single palette entry has to serve them all.
    struct TCase {
        const char* Name;
        int ClearEvery; // every n-th pixel is clear, the rest blue
        TDither Dither;
    };
    for (const TCase c : {TCase{"all_clear", 1, TDither::Diffusion}, TCase{"half_clear", 2, TDither::None},
                          TCase{"few_clear", 7, TDither::Ordered}}) {
        SCOPED_TRACE(c.Name);
        TRgbaPicture picture;
        picture.Width = picture.SourceWidth = 37;
        picture.Height = picture.SourceHeight = 3;
        // Counts on across the ends of rows; as 37 is not a multiple of 2 or 7, the clear pixels
        // shift from row to row.
        for (int i = 0; i < 37 * 3; ++i) {
            const bool clear = i % c.ClearEvery == 0;
            picture.Pixels.insert(picture.Pixels.end(), {0, 0, static_cast<std::uint8_t>(clear ? 0 : 255),
                                                         static_cast<std::uint8_t>(clear ? 0 : 255)});
        }
        const TFitOptions options = Budgets(1, 11, c.Dither);
        const TFitResult result = FitPicture(picture, options);
        ExpectWellFormed(result, options);
        EXPECT_EQ(result.Quality.ColorsUsed, 1);
        const TIndexedPicture& map = result.Data->MapPicture;
        // Every pixel of the map must have index 0, the blue ones and the fill too, as there is no
        // second entry to point at. The cast matches the signed type that std::count returns.
        EXPECT_EQ(std::count(map.Data(), map.Data() + map.ByteCount(), 0), std::ptrdiff_t(map.ByteCount()));
    }
}

TEST(FitPicture, CancelStopsWithoutAResult) {
    const TRgbaPicture picture = Crop(MakeFitPicture(Recipe("photo")), 128, 128);
    std::vector<int> steps;
    TFitControl control;
    control.Progress = [&](int percent) { steps.push_back(percent); };
    // Turns true once three progress reports have arrived. The fit has to ask again before its
    // fourth report, or the count checked below would be more than 3.
    control.Cancelled = [&] { return steps.size() >= 3; };
    EXPECT_THROW(FitPicture(picture, Budgets(16, 16, TDither::None), control), TFitCancelled);
    ASSERT_EQ(steps.size(), 3u);
    // With no callback to ask, the second run goes to its end on the same picture and budget,
    // which shows that the first one stopped only because it was told to.
    control.Cancelled = nullptr;
    steps.clear();
    FitPicture(picture, Budgets(16, 16, TDither::None), control);
    // Progress may repeat a figure but never go back, and its last report is 100.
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
    // BMP stores a pixel as blue, green, red, and pads each row to a multiple of four bytes, hence
    // the trailing 0.
    bmp.PixelData = std::vector<std::uint8_t>{40, 80, 200, 0};
    return BuildBmp(bmp);
}

class FitUnreadable : public testing::TestWithParam<TUnreadableCase> {};

// The entire message is compared, so a changed wording or an added prefix fails too. The ASSERT
// must come before the error is read, as there is none to read when nothing was thrown.
TEST_P(FitUnreadable, OneLineError) {
    const auto error = CaughtError([&] { FitPictureFile(GetParam().Bytes, TFitOptions{}); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(std::string(error->what()), GetParam().Message);
}

// The last case has the full eight-byte PNG signature, so it is taken for a PNG, and then ends
// inside the four-byte length of the first chunk.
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
    // 200 is 2 away from level 198 and 6 from 206, so it goes to 198. Keeping the top five bits,
    // as is done for an indexed file, would give 206 instead.
    EXPECT_EQ(shown.Red, 198);
    EXPECT_EQ(shown.Green, 82);
    EXPECT_EQ(shown.Blue, 41);
    EXPECT_FALSE(result.Quality.Exact);
}

// A picture of one colour, 16 x 8 pixels, as an 8-bit BMP or a true-colour PNG.
std::vector<std::uint8_t> OneColour(bool png, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    if (png) {
        TRgbaPicture picture;
        picture.Width = picture.SourceWidth = 16;
        picture.Height = picture.SourceHeight = 8;
        for (int i = 0; i < 128; ++i)
            picture.Pixels.insert(picture.Pixels.end(), {red, green, blue, 255});
        return EncodeRgbaPng(picture);
    }
    TBmpFile bmp;
    bmp.Width = 16;
    bmp.Height = 8;
    bmp.Colors = {BmpColor(red, green, blue)};
    bmp.ColorCount = 1;
    bmp.Pixels.assign(128, 0);
    return BuildBmp(bmp);
}

struct TExactCase {
    const char* Name;
    bool Png;
    std::uint8_t Red, Green, Blue;
    // Also decides what the test expects of Exact: infinity stands for an exact fit, any finite
    // value for one that is not.
    double Psnr; // infinite when exact
};
void PrintTo(const TExactCase& c, std::ostream* out) {
    *out << c.Name;
}

class FitExactness : public testing::TestWithParam<TExactCase> {};

TEST_P(FitExactness, ExactOnlyWhenEveryPixelIsThePicturesOwnColour) {
    const TExactCase c = GetParam();
    const TFitResult result = FitPictureFile(OneColour(c.Png, c.Red, c.Green, c.Blue), TFitOptions{});
    EXPECT_EQ(result.Quality.Exact, std::isinf(c.Psnr));
    // Infinity needs its own branch: the difference of two infinities is not a number, so a
    // comparison within a tolerance would fail even for the right result.
    if (std::isinf(c.Psnr)) {
        EXPECT_TRUE(std::isinf(result.Quality.Psnr));
        EXPECT_EQ(result.Quality.OklabDrift, 0);
    } else {
        // The expected values count the picture's own pixels alone. Were the black fill counted as
        // well, 128 wrong pixels among a million would give a far higher figure.
        EXPECT_NEAR(result.Quality.Psnr, c.Psnr, 0.005);
        EXPECT_GT(result.Quality.OklabDrift, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FitExactness,
    testing::Values(
        // 206, 99, 49 are console levels 25, 12, 6.
        TExactCase{"bmp_console_colour", false, 206, 99, 49, INFINITY},
        TExactCase{"png_console_colour", true, 206, 99, 49, INFINITY},
        // The palette file keeps the top five bits: 200, 100, 50 show as 206, 99, 49;
        // errors 36 + 1 + 1 over three channels: 10 log10(255^2 x 3 / 38).
        TExactCase{"bmp_other_colour", false, 200, 100, 50, 37.1044},
        // Fitting snaps to the nearest level: 200, 80, 40 show as 198, 82, 41; 10 log10(255^2 / 3).
        TExactCase{"png_other_colour", true, 200, 80, 40, 43.3606}),
    [](const testing::TestParamInfo<TExactCase>& info) { return std::string(info.param.Name); });

// Broad areas that lose their colour drift far in OKLab; detail lost over a flat average does not.
TEST(FitQuality, OklabDriftMeasuresBlockAverages) {
    const auto picture = [](auto colourAt) {
        TRgbaPicture p;
        p.Width = p.SourceWidth = 64;
        p.Height = p.SourceHeight = 64;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const std::array<std::uint8_t, 3> c = colourAt(x, y);
                p.Pixels.insert(p.Pixels.end(), {c[0], c[1], c[2], 255});
            }
        return p;
    };
    // The black fill around the picture takes one colour and one tile of the two.
    // Red and blue halves in one colour: every block is far from its own colour.
    const TRgbaPicture halves = picture([](int x, int) {
        return x < 32 ? std::array<std::uint8_t, 3>{255, 0, 0} : std::array<std::uint8_t, 3>{0, 0, 255};
    });
    // The halves meet at x = 32, a cell edge, so each cell has one pure colour and the loss comes
    // from merging red with blue, not from mixed cells.
    const TFitResult merged = FitPicture(halves, Budgets(2, 2, TDither::None));
    EXPECT_GT(merged.Quality.OklabDrift, 0.1);
    // Fine stripes of two greys in their one mean grey: the blocks keep about their lightness.
    const TRgbaPicture stripes = picture([](int x, int) {
        // The mean, 107, is itself a shown level (13), so the flat grey can match the blocks'
        // average closely. Each pixel is then off by 16, which gives about 24 dB: the PSNR falls
        // below 30 while the drift stays small.
        const std::uint8_t v = x % 2 == 0 ? 91 : 123;
        return std::array<std::uint8_t, 3>{v, v, v};
    });
    const TFitResult flat = FitPicture(stripes, Budgets(2, 2, TDither::None));
    EXPECT_LT(flat.Quality.OklabDrift, 0.01);
    EXPECT_LT(flat.Quality.Psnr, 30);
}

struct TAlignCase {
    const char* Name;
    int Grid, ShiftX, ShiftY;
    TMapOffset Want;
};
void PrintTo(const TAlignCase& c, std::ostream* out) {
    *out << c.Name;
}

class FitAlign : public testing::TestWithParam<TAlignCase> {};

// Art on a grid that starts ShiftX, ShiftY pixels into the picture lines up with the cells when
// the picture lies (8 - shift) mod 8 pixels into the map.
TEST_P(FitAlign, AutoFindsTheShiftOfTheArtsGrid) {
    const TAlignCase c = GetParam();
    const TRgbaPicture picture =
        MakeFitPicture({"grid", TFitPictureKind::GridArt, 256, 192, 11, c.Grid, c.ShiftX, c.ShiftY});
    TFitOptions options;
    options.Align = TAlign::Auto;
    const TFitResult aligned = FitPicture(picture, options);
    ExpectWellFormed(aligned, options);
    // Aligned tells that an alignment was asked for, not that the picture moved: the case already
    // on the grid expects it with offset 0, 0, and the plain run below must not have it.
    EXPECT_TRUE(aligned.Quality.Aligned);
    EXPECT_EQ(aligned.Quality.Offset.X, c.Want.X);
    EXPECT_EQ(aligned.Quality.Offset.Y, c.Want.Y);
    const TFitResult plain = FitPicture(picture, TFitOptions{});
    EXPECT_FALSE(plain.Quality.Aligned);
    // Equality is allowed in both bounds, since art already on the grid gives the same placement
    // either way.
    EXPECT_GE(aligned.Quality.Psnr, plain.Quality.Psnr);
    EXPECT_LE(aligned.Data->TileCount, plain.Data->TileCount);
}

// Shifts beyond one cell count modulo 8: a shift of 12 wants (8 - 12) mod 8 = 4, and a shift of 1
// wants 7.
INSTANTIATE_TEST_SUITE_P(Pictures, FitAlign,
                         testing::Values(TAlignCase{"on_the_grid", 16, 0, 0, {0, 0}},
                                         TAlignCase{"grid16_shifted_3_5", 16, 3, 5, {5, 3}},
                                         TAlignCase{"grid32_shifted_4_4", 32, 4, 4, {4, 4}},
                                         TAlignCase{"grid32_shifted_12_1", 32, 12, 1, {4, 7}}),
                         [](const testing::TestParamInfo<TAlignCase>& info) {
                             return std::string(info.param.Name);
                         });

// A fixed offset lays the picture that far into the map, with a black margin before it.
TEST(FitAlign, FixedOffsetLaysThePictureThere) {
    TRgbaPicture picture;
    picture.Width = picture.SourceWidth = 20;
    picture.Height = picture.SourceHeight = 12;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            picture.Pixels.insert(picture.Pixels.end(),
                                  {static_cast<std::uint8_t>(ConsoleColour::Shown(x % 32)),
                                   static_cast<std::uint8_t>(ConsoleColour::Shown(31 - y)), 255, 255});
    TFitOptions options;
    options.Align = TAlign::Fixed;
    // Neither number is a multiple of 8, so the picture's edges fall inside cells and share them
    // with the margin.
    options.Offset = {3, 7};
    const TFitResult result = FitPicture(picture, options);
    ExpectWellFormed(result, options);
    // Every channel is a shown level, and 20 x 12 = 240 different colours plus the black stay
    // within what a one-byte index can reach, so nothing need be lost.
    EXPECT_TRUE(result.Quality.Exact);
    EXPECT_TRUE(result.Quality.Aligned);
    EXPECT_EQ(result.Quality.Offset, (TMapOffset{3, 7}));
    const TMode7Data& data = *result.Data;
    // The window of 32 x 24 pixels reaches past the picture on all four sides, so the margin is
    // checked as well.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            const TColorEntry shown = data.Palette[data.MapPicture.Row(y)[x]];
            const bool inside = x >= 3 && x < 23 && y >= 7 && y < 19;
            // Map pixel 3, 7 is the picture's 0, 0, and 22, 18 is its last, 19, 11. Outside, the
            // index would be wrong or negative, so it is not formed there, and the checks read the
            // pointer only when `inside` holds.
            const std::uint8_t* want =
                inside ? &picture.Pixels[(std::size_t(y - 7) * 20 + x - 3) * 4] : nullptr;
            ASSERT_EQ(shown.Red, inside ? want[0] : 0) << x << "," << y;
            ASSERT_EQ(shown.Green, inside ? want[1] : 0) << x << "," << y;
            ASSERT_EQ(shown.Blue, inside ? want[2] : 0) << x << "," << y;
        }
}

// An RLE BMP is fitted as its uncompressed twin is.
TEST(FitPictureFile, TakesARunLengthBmp) {
    TBmpFile bmp;
    bmp.Width = 40;
    bmp.Height = 24;
    bmp.ColorCount = 16;
    // All channels are shown levels (99 is level 12), so the fit can be exact, and any wrongly
    // decoded pixel shows up as a different colour.
    for (int i = 0; i < 16; ++i)
        bmp.Colors.push_back(BmpColor(static_cast<std::uint8_t>(ConsoleColour::Shown(i * 2)), 99,
                                      static_cast<std::uint8_t>(ConsoleColour::Shown(31 - i))));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            bmp.Pixels.push_back(static_cast<std::uint8_t>((x / 3 + y * y) % 16));
    for (const int bits : {4, 8}) {
        bmp.BitsPerPixel = static_cast<std::uint16_t>(bits);
        TBmpFile compressed = bmp;
        // In a BMP header, 1 stands for run lengths of 8-bit pixels and 2 for those of 4-bit
        // pixels; the value has to agree with BitsPerPixel.
        compressed.Compression = bits == 8 ? 1 : 2;
        compressed.PixelData = RunLengthEncode(bmp.Pixels, 40, 24, bits);
        const TFitResult want = FitPictureFile(BuildBmp(bmp), TFitOptions{});
        const TFitResult got = FitPictureFile(BuildBmp(compressed), TFitOptions{});
        EXPECT_TRUE(got.Quality.Exact) << bits;
        // The same colours on the same map; the uncompressed 8-bit file keeps its table's order.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(got.Data->Palette[got.Data->MapPicture.Row(y)[x]],
                          want.Data->Palette[want.Data->MapPicture.Row(y)[x]])
                    << bits << ": " << x << "," << y;
    }
}

struct TFloorCase {
    const char* Picture;
    TFitOptions Options;
    // A fit that gets better still passes, so the floor has to be raised by hand to hold on to a
    // gain. The failure message prints the PSNR reached.
    double Floor; // dB, just below what the fit gives: a change that loses quality fails
};
void PrintTo(const TFloorCase& c, std::ostream* out) {
    *out << c.Picture << " " << c.Options.Colors << "/" << c.Options.Tiles;
}

class FitGrouping : public testing::TestWithParam<TFloorCase> {};

TEST_P(FitGrouping, NeverWorseThanBefore) {
    const TFloorCase c = GetParam();
    const TRgbaPicture picture = Crop(MakeFitPicture(Recipe(c.Picture)), 192, 128);
    const TFitQuality quality = FitPicture(picture, c.Options).Quality;
    EXPECT_GE(quality.Psnr, c.Floor) << quality.Psnr;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FitGrouping,
    testing::Values(TFloorCase{"photo", Budgets(24, 48, TDither::None), 35.5649},
                    TFloorCase{"noise", Budgets(256, 64, TDither::None), 22.8874},
                    TFloorCase{"painted_stone", Budgets(64, 100, TDither::None), 33.2057},
                    TFloorCase{"pixel_art", Budgets(64, 100, TDither::None), 25.8273},
                    TFloorCase{"gradient", Budgets(256, 64, TDither::None), 39.9537},
                    TFloorCase{"grid32_shifted", Budgets(24, 48, TDither::None), 20.6091}),
    [](const testing::TestParamInfo<TFloorCase>& info) {
        // Test names must be unique and made of letters, digits and underscores, hence no slash as
        // in PrintTo. The dither is not part of the name, so the same picture and budgets with
        // another dither would clash.
        return std::string(info.param.Picture) + "_" + std::to_string(info.param.Options.Colors) + "_" +
               std::to_string(info.param.Options.Tiles);
    });

} // namespace
