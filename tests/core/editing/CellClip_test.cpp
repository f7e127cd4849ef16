/*
 * Checks the byte form of a copied block of cells, the pixel blocks made from the map or from a
 * picture, and the decision whether tile numbers still stand for copied pixels. One small clip is
 * encoded, then read back whole, cut short or damaged; the decoder must give an equal clip or
 * nothing. The pixel tests fill a workspace or RGBA bytes by hand and work out the 15-bit colours
 * they expect without the code under test.
 */
#include "CellClip.h"
#include "Mode7Formats.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

TCellClip SmallClip() {
    TCellClip clip;
    // The damage cases below index bytes by offset and rely on these 16 characters; another length
    // shifts every field after the source.
    clip.Source = "window 3, load 2";
    clip.Numbers = {2, 1, {7, 250}};
    clip.Pixels.Columns = 2;
    clip.Pixels.Rows = 1;
    // Two cells of 64 pixels need 128 colours. The largest is 127 * 255 = 32385, under 0x8000, so
    // bit 15 stays clear in each word.
    for (int i = 0; i < 128; ++i)
        clip.Pixels.Colours.push_back(static_cast<std::uint16_t>(i * 255 % 0x8000));
    return clip;
}

TEST(CellClip, ReadsBackWhatItWrote) {
    const TCellClip clip = SmallClip();
    const std::vector<std::uint8_t> bytes = EncodeCellClip(clip);
    const std::optional<TCellClip> read = DecodeCellClip(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, clip);
}

TEST(CellClip, EveryShortenedClipIsRefused) {
    const std::vector<std::uint8_t> bytes = EncodeCellClip(SmallClip());
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(DecodeCellClip(std::span(bytes).first(length))) << length;
}

TEST(CellClip, InconsistentClipsAreRefused) {
    struct TCase {
        const char* Name;
        std::function<void(std::vector<std::uint8_t>&)> Break;
    };
    // Offsets in SmallClip's bytes: magic 0-7, source length 8-9, source 10-25, columns 26-27,
    // rows 28-29, tile numbers 30-31, pixels from 32.
    const TCase cases[] = {
        {"OtherMagic", [](auto& b) { b[0] = 'X'; }},
        {"ATrailingByte", [](auto& b) { b.push_back(0); }},
        {"NoColumns", [](auto& b) { b[26] = 0; }},
        {"MoreColumnsThanTheMap", [](auto& b) { b[26] = 129; }},
        {"RowsPastTheData", [](auto& b) { b[28] = 2; }},
        {"ASourcePastTheData", [](auto& b) { b[9] = 0x7F; }},
        {"AWordThatIsNoColour", [](auto& b) { b[33] |= 0x80; }},
    };
    for (const TCase& c : cases) {
        // Each case damages a fresh encoding, so one refusal cannot hide another. With 0x7F in
        // byte 9 the source length reads 0x7F10, 32528 bytes in a clip of 288.
        std::vector<std::uint8_t> bytes = EncodeCellClip(SmallClip());
        c.Break(bytes);
        EXPECT_FALSE(DecodeCellClip(bytes)) << c.Name;
    }
}

TEST(CellClip, CopiedPixelsAreTheTilesInConsoleColours) {
    TMode7Data data;
    for (int p = 0; p < 64; ++p)
        data.Tiles[static_cast<std::size_t>(64 * 9 + p)] = static_cast<std::uint8_t>(p);
    data.Tilemap[5 * 128 + 3] = 9;
    // The map picture is not what a copy takes: the tiles are.
    data.MapPicture.Row(40)[24] = 200;
    // The columns come reversed, 4 before 3, and must be sorted: the block covers columns 3 to 4
    // and rows 5 to 6.
    const TPixelBlock block = CopyCellPixels(data, {4, 5, 3, 6});
    ASSERT_EQ(block.Columns, 2);
    ASSERT_EQ(block.Rows, 2);
    ASSERT_TRUE(block.Whole());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Only the top left cell holds tile 9, whose pixel p has colour p; the other three
            // show tile 0, all colour 0.
            const int index = x < 8 && y < 8 ? y * 8 + x : 0;
            EXPECT_EQ(block.At(x, y), EncodeColor(data.Palette[static_cast<std::size_t>(index)]))
                << x << "," << y;
        }
    EXPECT_TRUE(CopyCellPixels(data, {128, 0, 130, 2}).Empty());
}

TEST(CellClip, APictureBecomesWholeCells) {
    // 10 x 3 pixels: two cells wide, one high, filled out with black.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x) {
            // The one pixel with alpha 0 must come out black, not as its red, green and blue.
            const bool clear = x == 1 && y == 0;
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 25), static_cast<std::uint8_t>(y * 100),
                                     255, static_cast<std::uint8_t>(clear ? 0 : 255)});
        }
    const TPixelBlock block = PixelBlockFromRgba(rgba, 10, 3);
    ASSERT_EQ(block.Columns, 2);
    ASSERT_EQ(block.Rows, 1);
    ASSERT_TRUE(block.Whole());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // Black is also what the filling holds. A picture pixel keeps the top five bits of
            // each channel: (9, 2) gives 28 | 25 << 5 | 31 << 10 = 0x7F3C.
            std::uint16_t expected = 0;
            if (x < 10 && y < 3 && !(x == 1 && y == 0))
                expected = static_cast<std::uint16_t>((x * 25) >> 3 | (y * 100) >> 3 << 5 | 31 << 10);
            EXPECT_EQ(block.At(x, y), expected) << x << "," << y;
        }
    EXPECT_TRUE(PixelBlockFromRgba(rgba, 10, 4).Empty()); // fewer bytes than the size says
    EXPECT_TRUE(PixelBlockFromRgba(rgba, 0, 3).Empty());
}

TEST(CellClip, APictureLargerThanTheMapIsCut) {
    const std::vector<std::uint8_t> rgba(static_cast<std::size_t>(1030) * 9 * 4, 255);
    const TPixelBlock block = PixelBlockFromRgba(rgba, 1030, 9);
    EXPECT_EQ(block.Columns, 128);
    EXPECT_EQ(block.Rows, 2);
    // Row 8 is the picture's last, so row 9 of the same cell is already filling.
    EXPECT_EQ(block.At(1023, 8), 0x7FFF);
    EXPECT_EQ(block.At(1023, 9), 0);
}

TEST(CellClip, NumbersShowPixelsOnlyWhileTheirTilesAndColoursAreThose) {
    TMode7Data data;
    for (int p = 0; p < 64; ++p)
        data.Tiles[static_cast<std::size_t>(64 * 2 + p)] = static_cast<std::uint8_t>(p % 5);
    data.Tilemap[0] = 2;
    const TCellRect rect{0, 0, 1, 0};
    const TCellBlock numbers = CopyCells(data, rect);
    const TPixelBlock pixels = CopyCellPixels(data, rect);
    EXPECT_TRUE(NumbersShowPixels(data, numbers, pixels));
    TMode7Data other = data;
    // Bit 7 of red survives the cut to five bits, so the console colour really changes, and tile 2
    // uses entry 4.
    other.Palette[4].Red ^= 0x80;
    EXPECT_FALSE(NumbersShowPixels(other, numbers, pixels));
    other = data;
    other.Tiles[64 * 2 + 63] = 9;
    EXPECT_FALSE(NumbersShowPixels(other, numbers, pixels));
    // One cell of numbers cannot stand for two cells of pixels.
    EXPECT_FALSE(NumbersShowPixels(data, CopyCells(data, {0, 0, 0, 0}), pixels));
}

} // namespace
