/*
 * Imports BMP pictures into TMode7Data and checks the palette, map picture, tiles and tilemap that
 * result. Most tests describe a picture in a TBmpFile, turn it into bytes with BuildBmp and read
 * single map pixels back. 8-bit pictures keep their colours and indices, apart from repeated
 * colours; 1-bit ones are converted to the halftone palette, and 4-bit ones are compared by
 * colour. What the picture leaves uncovered takes the colour nearest to black, what exceeds the
 * map is cut, and a refused or failed import must change nothing. Two late tests count the bytes
 * asked for through a wrapper around the byte source.
 */
#include "BmpBuilder.h"
#include "Error.h"
#include "FileIO.h"
#include "HalftonePalette.h"
#include "TempDir.h"
#include "TileReduction.h"
#include "UMode7Data.h"
#include "Workspace.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Side = TMode7Data::MapSide;

std::uint8_t MapPixel(const TMode7Data& data, int x, int y) {
    return data.MapPicture.Row(y)[x];
}

// Goes through the map's own colour table, so that tests can compare colours where the import is
// free to renumber the pixels.
TColorEntry MapColour(const TMode7Data& data, int x, int y) {
    return data.MapPicture.ColorTable[MapPixel(data, x, y)];
}

std::vector<std::uint8_t> MapPixels(const TMode7Data& data) {
    return {data.MapPicture.Data(), data.MapPicture.Data() + data.MapPicture.ByteCount()};
}

// The reduction of whatever the import drew must be the plain scan's.
void ExpectReducedLikeTheLinearScan(const TMode7Data& data) {
    // The copy takes the imported map along. Reducing it again rebuilds its count, tilemap and
    // tiles from the same pixels, while data itself stays untouched.
    auto reference = std::make_unique<TMode7Data>(data);
    ReduceToTilesByLinearScan(*reference);
    EXPECT_EQ(data.TileCount, reference->TileCount);
    EXPECT_EQ(data.Tilemap, reference->Tilemap);
    EXPECT_EQ(data.Tiles, reference->Tiles);
}

std::vector<TColorEntry> Greys(int count) {
    std::vector<TColorEntry> colours;
    for (int i = 0; i < count; ++i) {
        // Red and green fall as i rises, so no two entries are alike; a repeated colour would be
        // drawn with its first index and upset the tests that compare indices. Entry 0 is (255,
        // 255, 0) and entry 255 is (0, 0, 127). More than 256 entries would not fit a one-byte
        // index.
        const auto level = static_cast<std::uint8_t>(255 - i);
        colours.push_back(BmpColor(level, level, static_cast<std::uint8_t>(i / 2)));
    }
    return colours;
}

TBmpFile Picture8(int width, int height, std::vector<TColorEntry> colours) {
    TBmpFile bmp;
    bmp.Width = width;
    bmp.Height = height;
    // The size is taken before the move below, after which colours can no longer be relied on to
    // have it. Pixels is left for the caller to fill, one byte per pixel with the top row first.
    bmp.ColorCount = static_cast<std::uint32_t>(colours.size());
    bmp.Colors = std::move(colours);
    return bmp;
}

TLoadResult Import(TMode7Data& data, const TBmpFile& bmp) {
    return data.ImportPictureFromBytes(BuildBmp(bmp));
}

TEST(ImportPicture, FullSize8BitPictureBecomesPaletteAndMapAsItIs) {
    auto data = std::make_unique<TMode7Data>();
    TBmpFile bmp = Picture8(Side, Side, Greys(256));
    // The fixed seed gives the same picture on each run.
    std::mt19937 random(7);
    bmp.Pixels.resize(std::size_t{Side} * Side);
    for (std::uint8_t& pixel : bmp.Pixels)
        pixel = static_cast<std::uint8_t>(random());

    ASSERT_EQ(Import(*data, bmp), TLoadResult::Done);
    const std::vector<TColorEntry> palette(data->Palette.begin(), data->Palette.end());
    EXPECT_EQ(palette, bmp.Colors);
    EXPECT_EQ(data->MapPicture.ColorTable, data->Palette);
    EXPECT_TRUE(MapPixels(*data) == bmp.Pixels);
    ExpectReducedLikeTheLinearScan(*data);
    // A tile is 64 pixels. With random pixels no two cells come out alike, so each cell needs a
    // tile of its own.
    EXPECT_EQ(data->TileCount, TMode7Data::CellCount);
}

TEST(ImportPicture, SixteenColourPictureKeepsTheRestOfThePalette) {
    auto data = std::make_unique<TMode7Data>();
    TBmpFile bmp = Picture8(2, 2, Greys(16));
    bmp.Pixels = {0, 15, 7, 3};
    ASSERT_EQ(Import(*data, bmp), TLoadResult::Done);

    const TPalette defaults = TMode7Data::DefaultPalette();
    // The file brings 16 colours: entries 0 to 15 must come from it, and 16 to 255 must still be
    // what a new object starts with.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(data->Palette[i], i < 16 ? bmp.Colors[i] : defaults[i]) << "entry " << i;
    EXPECT_EQ(MapPixel(*data, 1, 0), 15);
    EXPECT_EQ(MapPixel(*data, 0, 1), 7);
}

TEST(ImportPicture, SecondImportKeepsEntriesLoadedBefore) {
    auto data = std::make_unique<TMode7Data>();
    TBmpFile first = Picture8(1, 1, Greys(256));
    first.Pixels = {0};
    ASSERT_EQ(Import(*data, first), TLoadResult::Done);
    // Two colours replace entries 0 and 1 only. Entries 2 to 255 must come from the first import
    // and not from the default palette.
    TBmpFile second = Picture8(1, 1, {BmpColor(1, 2, 3), BmpColor(4, 5, 6)});
    second.Pixels = {1};
    ASSERT_EQ(Import(*data, second), TLoadResult::Done);
    EXPECT_EQ(data->Palette[1], BmpColor(4, 5, 6));
    EXPECT_EQ(data->Palette[2], first.Colors[2]);
    EXPECT_EQ(data->Palette[255], first.Colors[255]);
}

TEST(ImportPicture, OneBitPictureIsConvertedToHalftoneBlackAndWhite) {
    auto data = std::make_unique<TMode7Data>();
    TBmpFile bmp;
    bmp.BitsPerPixel = 1;
    bmp.Width = 3;
    bmp.Height = 2;
    bmp.Colors = {BmpColor(255, 255, 255), BmpColor(0, 0, 0)}; // white first: the file's indices are not kept
    bmp.Pixels = {0, 1, 0, 1, 1, 0};
    ASSERT_EQ(Import(*data, bmp), TLoadResult::Done);

    EXPECT_EQ(data->Palette, HalftonePalette());
    const std::uint8_t black = NearestColorIndex(HalftonePalette(), BmpColor(0, 0, 0));
    const std::uint8_t white = NearestColorIndex(HalftonePalette(), BmpColor(255, 255, 255));
    // The search returns an index even when the colour is absent. Without these two checks a mere
    // near match could pass for black or white below.
    ASSERT_EQ(HalftonePalette()[black], BmpColor(0, 0, 0));
    ASSERT_EQ(HalftonePalette()[white], BmpColor(255, 255, 255));
    const std::uint8_t expected[2][3] = {{white, black, white}, {black, black, white}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(MapPixel(*data, x, y), expected[y][x]) << x << "," << y;
    // Right of the 3 x 2 picture and below it the fill is black as well, given by its halftone
    // index and not by the file's.
    EXPECT_EQ(MapPixel(*data, 3, 0), black);
    EXPECT_EQ(MapPixel(*data, 0, 2), black);
}

TEST(ImportPicture, FourBitVgaColoursConvertWithoutLoss) {
    // Two 16-colour sets, each with black first and white last. Their order is the index order of
    // the file's colour table.
    const std::vector<std::vector<TColorEntry>> palettes = {
        {BmpColor(0, 0, 0), BmpColor(128, 0, 0), BmpColor(0, 128, 0), BmpColor(128, 128, 0),
         BmpColor(0, 0, 128), BmpColor(128, 0, 128), BmpColor(0, 128, 128), BmpColor(192, 192, 192),
         BmpColor(128, 128, 128), BmpColor(255, 0, 0), BmpColor(0, 255, 0), BmpColor(255, 255, 0),
         BmpColor(0, 0, 255), BmpColor(255, 0, 255), BmpColor(0, 255, 255), BmpColor(255, 255, 255)},
        {BmpColor(0, 0, 0), BmpColor(0, 0, 170), BmpColor(0, 170, 0), BmpColor(0, 170, 170),
         BmpColor(170, 0, 0), BmpColor(170, 0, 170), BmpColor(170, 85, 0), BmpColor(170, 170, 170),
         BmpColor(85, 85, 85), BmpColor(85, 85, 255), BmpColor(85, 255, 85), BmpColor(85, 255, 255),
         BmpColor(255, 85, 85), BmpColor(255, 85, 255), BmpColor(255, 255, 85), BmpColor(255, 255, 255)},
    };
    for (const std::vector<TColorEntry>& colours : palettes) {
        auto data = std::make_unique<TMode7Data>();
        TBmpFile bmp;
        bmp.HeaderSize = 12; // the old core form with 3-byte colours
        bmp.BitsPerPixel = 4;
        bmp.Width = 16;
        bmp.Height = 1;
        bmp.Colors = colours;
        // The indices run backwards, from 15 at x = 0 to 0 at x = 15, so each colour is used once
        // and pixel x must show colours[15 - x]. At 4 bits two pixels share a byte, so swapping
        // the halves of a byte would show too.
        for (int i = 0; i < 16; ++i)
            bmp.Pixels.push_back(static_cast<std::uint8_t>(15 - i));
        ASSERT_EQ(Import(*data, bmp), TLoadResult::Done);
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(MapColour(*data, x, 0), colours[15 - x]) << "pixel " << x;
    }
}

TEST(ImportPicture, FourBitIndexPastAShortTableIsBlack) {
    auto data = std::make_unique<TMode7Data>();
    TBmpFile bmp;
    bmp.BitsPerPixel = 4;
    bmp.Width = 2;
    bmp.Height = 1;
    bmp.ColorCount = 2;
    bmp.Colors = {BmpColor(255, 255, 255), BmpColor(255, 0, 0)};
    // Index 9 lies past the two colours in the file. Black is not one of them, so an index clamped
    // to the last entry or sent back to entry 0 would show as red or white.
    bmp.Pixels = {1, 9};
    ASSERT_EQ(Import(*data, bmp), TLoadResult::Done);
    EXPECT_EQ(MapColour(*data, 0, 0), BmpColor(255, 0, 0));
    EXPECT_EQ(MapColour(*data, 1, 0), BmpColor(0, 0, 0));
}

TEST(ImportPicture, OnePixelPictureMakesTwoTiles) {
    auto data = std::make_unique<TMode7Data>();
    // Black at index 1, so that a fill with index 0 would show.
    TBmpFile bmp = Picture8(1, 1, {BmpColor(200, 10, 10), BmpColor(0, 0, 0)});
    bmp.Pixels = {0};
    ASSERT_EQ(Import(*data, bmp), TLoadResult::Done);

    EXPECT_EQ(data->TileCount, 2);
    // Tiles are numbered in the order in which they first appear. Cell 0 holds the one picture
    // pixel and 63 pixels of fill, which makes tile 0; cell 1 is the first with fill alone and
    // makes tile 1, which the remaining cells share. The tile bytes after these 2 x 64 must be
    // zero.
    std::array<std::uint8_t, 64> tile0{};
    tile0.fill(1);
    tile0[0] = 0;
    std::array<std::uint8_t, 64> tile1{};
    tile1.fill(1);
    EXPECT_TRUE(std::equal(tile0.begin(), tile0.end(), data->Tiles.begin()));
    EXPECT_TRUE(std::equal(tile1.begin(), tile1.end(), data->Tiles.begin() + 64));
    EXPECT_TRUE(
        std::all_of(data->Tiles.begin() + 128, data->Tiles.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(data->Tilemap[0], 0);
    EXPECT_TRUE(
        std::all_of(data->Tilemap.begin() + 1, data->Tilemap.end(), [](std::uint8_t t) { return t == 1; }));
}

TEST(ImportPicture, UncoveredAreaTakesTheColourNearestToBlack) {
    struct TCase {
        const char* Name;
        std::vector<TColorEntry> Colours;
        std::uint8_t Fill;
    };
    // Nearness is the squared distance. In the third case (200, 0, 0) is 40000 from black, (30,
    // 30, 30) is 2700 and (0, 0, 40) is 1600, so index 2 wins. In the last case both dark colours
    // are 144 away and the lower index is taken.
    const TCase cases[] = {
        {"black present", {BmpColor(255, 255, 255), BmpColor(9, 9, 9), BmpColor(0, 0, 0)}, 2},
        {"black twice: the first", {BmpColor(1, 1, 1), BmpColor(0, 0, 0), BmpColor(0, 0, 0)}, 1},
        {"no black",
         {BmpColor(200, 0, 0), BmpColor(30, 30, 30), BmpColor(0, 0, 40), BmpColor(255, 255, 255)},
         2},
        {"equally near: the first", {BmpColor(90, 90, 90), BmpColor(0, 0, 12), BmpColor(12, 0, 0)}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto data = std::make_unique<TMode7Data>();
        TBmpFile bmp = Picture8(3, 2, c.Colours);
        bmp.Pixels = std::vector<std::uint8_t>(6, 0);
        ASSERT_EQ(Import(*data, bmp), TLoadResult::Done);
        // The picture is 3 x 2, so these are the first pixel to its right, the first one below it
        // and the last corner of the map.
        EXPECT_EQ(MapPixel(*data, 3, 0), c.Fill);
        EXPECT_EQ(MapPixel(*data, 0, 2), c.Fill);
        EXPECT_EQ(MapPixel(*data, Side - 1, Side - 1), c.Fill);
    }
}

TEST(ImportPicture, RepeatedColourIsDrawnWithItsFirstIndex) {
    auto data = std::make_unique<TMode7Data>();
    const TColorEntry red = BmpColor(255, 0, 0);
    // Red stands at 1 and at 3. The pixels 3, 1, 2, 3 become 1, 1, 2, 1, while the palette still
    // keeps the second red at entry 3.
    TBmpFile bmp = Picture8(4, 1, {BmpColor(0, 0, 0), red, BmpColor(0, 0, 255), red});
    bmp.Pixels = {3, 1, 2, 3};
    ASSERT_EQ(Import(*data, bmp), TLoadResult::Done);
    EXPECT_EQ(data->Palette[3], red);
    EXPECT_EQ(MapPixel(*data, 0, 0), 1);
    EXPECT_EQ(MapPixel(*data, 1, 0), 1);
    EXPECT_EQ(MapPixel(*data, 2, 0), 2);
    EXPECT_EQ(MapPixel(*data, 3, 0), 1);
}

TEST(ImportPicture, IndexPastAShortTableIsTakenAsItIs) {
    auto data = std::make_unique<TMode7Data>();
    TBmpFile bmp = Picture8(2, 1, {BmpColor(0, 0, 0), BmpColor(1, 2, 3)});
    // An 8-bit index is not held against the number of colours in the file: 200 stays 200 and
    // shows what the palette already had there. A 4-bit picture differs, because its pixels are
    // converted by colour and an index without a colour turns black.
    bmp.Pixels = {200, 1};
    ASSERT_EQ(Import(*data, bmp), TLoadResult::Done);
    EXPECT_EQ(MapPixel(*data, 0, 0), 200);
    EXPECT_EQ(MapPixel(*data, 1, 0), 1);
    EXPECT_EQ(data->Palette[200], TMode7Data::DefaultPalette()[200]);
}

// One picture size for the cropping test. The sign of Height only sets the order in which the rows
// are stored; the map must look the same either way.
struct TCropCase {
    const char* Name;
    int Width;
    int Height; // negative: top-down
};

TEST(ImportPicture, LargerPicturesAreCutAtTheRightAndBottom) {
    // In the 500 x 2000 bottom-up case the rows that fall below the map come first in the file, so
    // the import has to pass over them to find those it needs. A row of 1030 bytes is padded to
    // 1032, since BMP rows end on a multiple of four.
    const TCropCase cases[] = {
        {"2000 x 500 bottom-up", 2000, 500},
        {"2000 x 500 top-down", 2000, -500},
        {"500 x 2000 bottom-up", 500, 2000},
        {"1030 x 1030 top-down", 1030, -1030},
    };
    for (const TCropCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto data = std::make_unique<TMode7Data>();
        std::vector<TColorEntry> colours = Greys(256);
        colours[0] = BmpColor(0, 0, 0); // the fill
        TBmpFile bmp = Picture8(c.Width, c.Height, colours);
        const int height = c.Height < 0 ? -c.Height : c.Height;
        // Pixels never 0 inside the picture, so that the fill stands apart.
        auto pixel = [](int x, int y) { return static_cast<std::uint8_t>(1 + (x * 31 + y * 17) % 255); };
        // The values stay in 1 to 255: pixel(0, 0) is 1 and pixel(1, 0) is 1 + 31 = 32. One step
        // to the right adds 31 and one step down adds 17, modulo 255, so a map shifted by a row or
        // a column would show.
        bmp.Pixels.resize(static_cast<std::size_t>(c.Width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < c.Width; ++x)
                bmp.Pixels[static_cast<std::size_t>(y) * c.Width + x] = pixel(x, y);
        ASSERT_EQ(Import(*data, bmp), TLoadResult::Done);

        // Mismatches are counted and checked once, since a check for each pixel could fill the log
        // with Side x Side messages.
        int wrong = 0;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                const std::uint8_t expected = x < c.Width && y < height ? pixel(x, y) : 0;
                wrong += MapPixel(*data, x, y) != expected;
            }
        EXPECT_EQ(wrong, 0);
        ExpectReducedLikeTheLinearScan(*data);
    }
}

TEST(ImportPicture, MissingPixelsHoldTheFilesIndexZero) {
    auto data = std::make_unique<TMode7Data>();
    // Index 0 is red, black is index 1: the missing rows are red, the uncovered area black.
    TBmpFile bmp = Picture8(4, 3, {BmpColor(255, 0, 0), BmpColor(0, 0, 0), BmpColor(0, 255, 0)});
    bmp.Pixels = std::vector<std::uint8_t>(12, 2);
    // Bottom-up: the stored rows are the bottom row first, so cutting the file loses the top rows.
    bmp.TruncateTo = 14 + 40 + 3 * 4 + 4;
    // The file ends after 14 + 40 bytes of headers, 3 colours of 4 bytes and one row of 4 pixels,
    // 70 bytes in all. The row that remains is the bottom one, y = 2. Rows 0 and 1 are missing,
    // yet the import still counts as done.
    ASSERT_EQ(Import(*data, bmp), TLoadResult::Done);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(MapPixel(*data, x, 0), 0);
        EXPECT_EQ(MapPixel(*data, x, 1), 0);
        EXPECT_EQ(MapPixel(*data, x, 2), 2);
        EXPECT_EQ(MapPixel(*data, x, 3), 1);
    }
    EXPECT_EQ(MapPixel(*data, 4, 0), 1);
}

TEST(ImportPicture, HostileHeadersStillGiveAFullMap) {
    // A small 8-bit picture whose header claims the largest sizes a BMP can state.
    TBmpFile bmp = Picture8(2, 2, Greys(256));
    bmp.Pixels = {1, 2, 3, 4};
    const std::vector<std::uint8_t> base = BuildBmp(bmp);
    // Byte offsets in the file: 18 is the width, 22 the height, 10 the start of the pixel data and
    // 46 the number of colours. Read as a signed height, 0x80000000 is -2147483648, which has no
    // positive counterpart in 32 bits.
    const std::pair<std::size_t, std::uint32_t> patches[] = {
        {18, 0x7FFFFFFF}, {22, 0x7FFFFFFF}, {22, 0x80000000}, {10, 0xFFFFFFFF}, {46, 0xFFFFFFFF}};
    for (const auto& [at, value] : patches) {
        SCOPED_TRACE(at);
        // Each case patches a fresh copy, so only one field is wrong at a time.
        std::vector<std::uint8_t> file = base;
        PatchU32(file, at, value);
        auto data = std::make_unique<TMode7Data>();
        ASSERT_EQ(data->ImportPictureFromBytes(file), TLoadResult::Done);
        // Which pixels come out is not laid down here. The import has to finish, and its tiles
        // have to match whatever map it drew.
        ExpectReducedLikeTheLinearScan(*data);
    }
}

// One file that must not be imported. With a null Message the call has to return Result; otherwise
// it has to throw a TError with that text, and Result is not looked at.
struct TRejectCase {
    const char* Name;
    std::vector<std::uint8_t> File;
    TLoadResult Result; // Done: an error is expected instead
    const char* Message;
};

std::vector<TRejectCase> RejectedFiles() {
    // Starts from a complete 8 x 8 picture of 8 bits and applies one change, so that the change
    // alone accounts for the outcome.
    auto picture = [](auto change) {
        TBmpFile bmp = Picture8(8, 8, Greys(256));
        bmp.Pixels = std::vector<std::uint8_t>(64, 5);
        change(bmp);
        return BuildBmp(bmp);
    };
    // Makes a picture of a given bit depth and compression code. Colours and pixels are dropped
    // and 256 raw bytes serve as picture data, so nothing has to be encoded in these formats. The
    // header size decides what a code means: 3 and 4 are bit fields and JPEG in the 40-byte
    // header, but Huffman and RLE24 in the 64-byte OS/2 header.
    auto depth = [&](int bpp, std::uint32_t compression, std::uint32_t headerSize = 40) {
        return picture([=](TBmpFile& s) {
            s.BitsPerPixel = static_cast<std::uint16_t>(bpp);
            s.Compression = compression;
            s.HeaderSize = headerSize;
            s.Colors.clear();
            s.Pixels.clear();
            s.PixelData = std::vector<std::uint8_t>(256, 0x11);
        });
    };
    const std::string text = "This is a text file, not a picture.\n";
    const TLoadResult error = TLoadResult::Done;
    // An empty file and the unsupported formats are refused through the return value, while a bad
    // header or a file that ends too early throws. No bytes at all is thus a refusal, but five
    // bytes with the right signature are a read error. The last case keeps 10 bytes of the colour
    // table, which is two and a half entries.
    return {
        {"empty file", {}, TLoadResult::BadColorDepth, nullptr},
        {"24 bits", depth(24, 0), TLoadResult::BadColorDepth, nullptr},
        {"16 bits", depth(16, 3), TLoadResult::BadColorDepth, nullptr},
        {"32 bits", depth(32, 0), TLoadResult::BadColorDepth, nullptr},
        {"2 bits", depth(2, 0), TLoadResult::BadColorDepth, nullptr},
        {"RLE8", depth(8, 1), TLoadResult::BadColorDepth, nullptr},
        {"RLE4", depth(4, 2), TLoadResult::BadColorDepth, nullptr},
        {"JPEG", depth(0, 4), TLoadResult::BadColorDepth, nullptr},
        {"PNG", depth(0, 5), TLoadResult::BadColorDepth, nullptr},
        {"OS/2 Huffman", depth(1, 3, 64), TLoadResult::BadColorDepth, nullptr},
        {"OS/2 RLE24", depth(24, 4, 64), TLoadResult::BadColorDepth, nullptr},
        {"text", {text.begin(), text.end()}, error, "Bitmap image is not valid"},
        {"five bytes", {'B', 'M', 0, 0, 0}, error, "Stream read error"},
        {"planes 2", picture([](TBmpFile& s) { s.Planes = 2; }), error, "Bitmap image is not valid"},
        {"header size 20", picture([](TBmpFile& s) { s.HeaderSize = 20; }), error,
         "Bitmap image is not valid"},
        {"cut in the colour table", picture([](TBmpFile& s) { s.TruncateTo = 14 + 40 + 10; }), error,
         "Stream read error"},
    };
}

TEST(ImportPicture, RefusedOrFailedImportLeavesEveryByteAsItWas) {
    auto data = std::make_unique<TMode7Data>();
    FillDistinct(*data);
    // Copied after the fill, so it holds what each import has to leave alone. data is used for the
    // cases in turn and not reset between them, so nothing read before an error may stay behind in
    // it.
    const auto saved = std::make_unique<TMode7Data>(*data);

    for (const TRejectCase& c : RejectedFiles()) {
        SCOPED_TRACE(c.Name);
        if (c.Message == nullptr) {
            EXPECT_EQ(data->ImportPictureFromBytes(c.File), c.Result);
        } else {
            try {
                data->ImportPictureFromBytes(c.File);
                // Reached only when nothing was thrown; without it a quiet return would pass this
                // branch.
                ADD_FAILURE() << "no error";
            } catch (const TError& e) {
                EXPECT_STREQ(e.what(), c.Message);
            }
        }
        EXPECT_TRUE(SameWorkspace(*data, *saved));
    }
}

TEST(ImportPictureFile, ReadsThePictureFromItsPath) {
    const TTempDir folder;
    TBmpFile bmp = Picture8(3, 1, Greys(4));
    bmp.Pixels = {3, 2, 1};
    auto fromFile = std::make_unique<TMode7Data>();
    auto fromBytes = std::make_unique<TMode7Data>();
    ASSERT_EQ(fromFile->ImportPicture(folder.Write("three.bmp", BuildBmp(bmp))), TLoadResult::Done);
    ASSERT_EQ(fromBytes->ImportPictureFromBytes(BuildBmp(bmp)), TLoadResult::Done);
    EXPECT_TRUE(SameWorkspace(*fromFile, *fromBytes));
    // Two imports that drew nothing would also agree with each other, so one pixel is checked
    // against the picture itself.
    EXPECT_EQ(MapPixel(*fromFile, 0, 0), 3);
}

TEST(ImportPictureFile, MissingFileIsAnOpenErrorAndChangesNothing) {
    const TTempDir folder;
    auto data = std::make_unique<TMode7Data>();
    const auto saved = std::make_unique<TMode7Data>(*data);
    // Only the name is formed here, so there is no file to open.
    const std::string path = folder.Path("absent.bmp");
    try {
        data->ImportPicture(path);
        ADD_FAILURE() << "no error";
    } catch (const TError& e) {
        // The text carries the quoted path and the system's reason. Kind() tells an open error
        // from others without reading the text.
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path + "\". No such file or directory");
        EXPECT_EQ(e.Kind(), ErrorKind::FileOpen);
    }
    EXPECT_TRUE(SameWorkspace(*data, *saved));
}

TEST(ImportPictureFile, EmptyFileIsRefusedForItsDepth) {
    const TTempDir folder;
    auto data = std::make_unique<TMode7Data>();
    // A file of no bytes can be opened, so it is refused by result and not by exception, just like
    // an empty buffer.
    EXPECT_EQ(data->ImportPicture(folder.Write("empty.bmp", {})), TLoadResult::BadColorDepth);
}

// Passes reads on and adds up what was asked for.
class TCountingSource final : public TByteSource {
  public:
    // Only a reference is kept, so the inner source has to outlive the wrapper.
    explicit TCountingSource(TByteSource& inner) : Inner_(inner) {}
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // Counts the length asked for and not what ReadAt returns, so a request that runs past the
        // end counts in full.
        Asked += out.size();
        return Inner_.ReadAt(offset, out);
    }
    // Passed on without counting, since it hands over no picture bytes.
    bool Holds(std::uint64_t end) override { return Inner_.Holds(end); }
    std::uint64_t Asked = 0;

  private:
    TByteSource& Inner_;
};

// Only the headers, the colour table and the rows that the map shows are read, however large the
// picture is: pictures of each depth, twice the map's side, both row orders. Rows may be read whole
// where that saves reads (at most twice what is shown); the rows below the map never are.
TEST(ImportPicture, ReadsOnlyThePartOfThePictureThatTheMapShows) {
    constexpr int Large = 2 * Side;
    // Both signs of Height are needed: bottom-up files hold the rows that the map does not show
    // first, top-down files hold them last.
    const struct {
        int BitsPerPixel;
        int Height;
    } cases[] = {{8, Large}, {8, -Large}, {4, Large}, {1, -Large}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.BitsPerPixel) + " bits, height " + std::to_string(c.Height));
        TBmpFile bmp;
        bmp.Width = Large;
        bmp.Height = c.Height;
        bmp.BitsPerPixel = static_cast<std::uint16_t>(c.BitsPerPixel);
        bmp.Colors = Greys(1 << c.BitsPerPixel);
        bmp.Pixels.resize(static_cast<std::size_t>(Large) * Large);
        // i / Large is the row number. Large is even, so i * 13 changes by an even amount from one
        // row to the next, and adding the row number makes the change odd. Pixels above each other
        // therefore always differ, and a picture read one row off would show.
        for (std::size_t i = 0; i < bmp.Pixels.size(); ++i)
            bmp.Pixels[i] = static_cast<std::uint8_t>((i * 13 + i / Large) % (1u << c.BitsPerPixel));
        const std::vector<std::uint8_t> file = BuildBmp(bmp);

        TMemorySource memory(file);
        TCountingSource counting(memory);
        auto data = std::make_unique<TMode7Data>();
        ASSERT_EQ(data->ImportPictureFrom(counting), TLoadResult::Done);
        // In bytes: a 1-bit picture shows an eighth of what an 8-bit one does.
        const std::uint64_t shown = std::uint64_t{Side} * Side * c.BitsPerPixel / 8;
        // The most that can come before the pixels: the 14-byte file header, the longest
        // information header of 124 bytes and 256 colours of 4 bytes, 1162 bytes in all.
        const std::uint64_t headers = 14 + 124 + 256 * 4;
        EXPECT_GE(counting.Asked, shown);
        EXPECT_LE(counting.Asked, 2 * shown + headers);
        // The picture has four times the pixels that the map shows, so half the file is roughly
        // twice shown. Reading the rows below the map as well would go beyond it.
        EXPECT_LT(counting.Asked, file.size() / 2);

        // The result must equal an import without the counter, or else reading too little would
        // pass for thrift.
        auto whole = std::make_unique<TMode7Data>();
        ASSERT_EQ(whole->ImportPictureFromBytes(file), TLoadResult::Done);
        EXPECT_TRUE(SameWorkspace(*data, *whole));
        EXPECT_EQ(MapPixel(*data, Side - 1, Side - 1), MapPixel(*whole, Side - 1, Side - 1));
    }
}

// A small picture followed by a hole of 1 GiB (a sparse file: it takes no room on disk) imports as
// the small picture alone, reading no more than it.
TEST(ImportPictureFile, WhatLiesBehindThePictureIsNeverRead) {
    const TTempDir folder;
    TBmpFile bmp = Picture8(16, 16, Greys(256));
    for (int i = 0; i < 256; ++i)
        bmp.Pixels.push_back(static_cast<std::uint8_t>(i));
    const std::vector<std::uint8_t> file = BuildBmp(bmp);
    const std::string plain = folder.Write("plain.bmp", file);
    const std::string holed = folder.Write("holed.bmp", file);
    // Setting a size larger than the file lengthens it, and the added part reads as zeros.
    // off_t{1} makes the shift happen in off_t and not in int.
    ASSERT_EQ(::truncate(holed.c_str(), static_cast<off_t>(file.size()) + (off_t{1} << 30)), 0);

    // Each source is declared before the wrapper that refers to it, and so is destroyed after it.
    TFileSource plainSource(plain);
    TCountingSource plainCount(plainSource);
    TFileSource holedSource(holed);
    TCountingSource holedCount(holedSource);
    auto fromPlain = std::make_unique<TMode7Data>();
    auto fromHoled = std::make_unique<TMode7Data>();
    ASSERT_EQ(fromPlain->ImportPictureFrom(plainCount), TLoadResult::Done);
    ASSERT_EQ(fromHoled->ImportPictureFrom(holedCount), TLoadResult::Done);
    EXPECT_TRUE(SameWorkspace(*fromPlain, *fromHoled));
    // Equal totals show that the length of the file has no influence on how much is read.
    EXPECT_EQ(holedCount.Asked, plainCount.Asked);
    // The first read asks for as much as the longest header, which may overlap what follows.
    EXPECT_LE(holedCount.Asked, file.size() + 14 + 124);

    // The long file once more, this time by its path, where ImportPicture opens the file itself.
    auto byPath = std::make_unique<TMode7Data>();
    ASSERT_EQ(byPath->ImportPicture(holed), TLoadResult::Done);
    EXPECT_TRUE(SameWorkspace(*byPath, *fromPlain));
}

} // namespace
