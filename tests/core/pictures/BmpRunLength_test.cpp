#include "BmpBuilder.h"
#include "BmpReader.h"
#include "BmpRgba.h"
#include "CaughtError.h"
#include "UMode7Data.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<TColorEntry> Table(int count) {
    std::vector<TColorEntry> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back(BmpColor(static_cast<std::uint8_t>(i * 13), static_cast<std::uint8_t>(255 - i * 7),
                                   static_cast<std::uint8_t>(i * 29)));
    return colours;
}

// Flat stretches, stretches where no two neighbours match, and single odd pixels, so that the
// encoder writes runs and literal stretches of odd and even lengths.
std::vector<std::uint8_t> Indices(int width, int height, int colours) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int band = (x / 5 + y) % 3;
            const int value = band == 0 ? y : band == 1 ? x * 7 + y : (x * x + y) / 3;
            pixels[std::size_t(y) * width + x] = static_cast<std::uint8_t>(value % colours);
        }
    return pixels;
}

TBmpFile Picture(int width, int height, int bits, std::vector<std::uint8_t> pixels) {
    TBmpFile bmp;
    bmp.Width = width;
    bmp.Height = height;
    bmp.BitsPerPixel = static_cast<std::uint16_t>(bits);
    bmp.Colors = Table(1 << bits);
    bmp.Pixels = std::move(pixels);
    return bmp;
}

TBmpFile Compressed(TBmpFile bmp, std::vector<std::uint8_t> stream) {
    bmp.Compression = bmp.BitsPerPixel == 8 ? 1 : 2;
    bmp.PixelData = std::move(stream);
    bmp.Pixels.clear();
    return bmp;
}

struct TTwinCase {
    const char* Name;
    int Width, Height, Bits;
};
void PrintTo(const TTwinCase& c, std::ostream* out) {
    *out << c.Name;
}

class RunLengthTwin : public testing::TestWithParam<TTwinCase> {};

TEST_P(RunLengthTwin, DecodesLikeItsUncompressedTwin) {
    const TTwinCase c = GetParam();
    const std::vector<std::uint8_t> pixels = Indices(c.Width, c.Height, 1 << c.Bits);
    const TBmpFile plain = Picture(c.Width, c.Height, c.Bits, pixels);
    const std::vector<std::uint8_t> compressed =
        BuildBmp(Compressed(plain, RunLengthEncode(pixels, c.Width, c.Height, c.Bits)));
    const TBmpReader reader(compressed);
    EXPECT_TRUE(reader.IsRunLength());
    EXPECT_FALSE(reader.IsIndexed());
    const TRgbaPicture want = ReadBmpRgba(BuildBmp(plain));
    const TRgbaPicture got = ReadBmpRgba(compressed);
    EXPECT_EQ(got.Width, want.Width);
    EXPECT_EQ(got.Height, want.Height);
    EXPECT_EQ(got.Pixels, want.Pixels);
    // The window's and convert's import keeps refusing it by its depth.
    TMode7Data data;
    EXPECT_EQ(data.ImportPictureFromBytes(compressed), TLoadResult::BadColorDepth);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, RunLengthTwin,
    testing::Values(TTwinCase{"rle8_odd_width", 37, 23, 8}, TTwinCase{"rle4_odd_width", 37, 23, 4},
                    TTwinCase{"rle8_wider_than_runs", 600, 3, 8}, TTwinCase{"rle4_one_pixel", 1, 1, 4},
                    TTwinCase{"rle8_taller_than_the_map", 3, 1100, 8}),
    [](const testing::TestParamInfo<TTwinCase>& info) { return std::string(info.param.Name); });

// Broken and unusual streams: what each pixel becomes, as rows of indices top first (the colour
// table maps index i to Table()[i]); pixels the stream never reaches are index 0.
struct TBrokenCase {
    const char* Name;
    int Width, Height, Bits;
    std::vector<std::uint8_t> Stream;
    std::vector<std::uint8_t> Want;
};
void PrintTo(const TBrokenCase& c, std::ostream* out) {
    *out << c.Name;
}

class RunLengthBroken : public testing::TestWithParam<TBrokenCase> {};

TEST_P(RunLengthBroken, DecodesWhatThereIsAndNoMore) {
    const TBrokenCase c = GetParam();
    TBmpFile bmp = Compressed(Picture(c.Width, c.Height, c.Bits, {}), c.Stream);
    const TRgbaPicture got = ReadBmpRgba(BuildBmp(bmp));
    ASSERT_EQ(got.Width, c.Width);
    ASSERT_EQ(got.Height, std::min(c.Height, TRgbaPicture::MaxSide));
    ASSERT_EQ(c.Want.size(), std::size_t(got.Width) * got.Height);
    const std::vector<TColorEntry> table = Table(1 << c.Bits);
    for (std::size_t i = 0; i < c.Want.size(); ++i) {
        const TColorEntry want = table[c.Want[i]];
        ASSERT_EQ(got.Pixels[i * 4], want.Red) << "pixel " << i;
        ASSERT_EQ(got.Pixels[i * 4 + 1], want.Green) << "pixel " << i;
        ASSERT_EQ(got.Pixels[i * 4 + 2], want.Blue) << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RunLengthBroken,
    testing::Values(
        // Two rows of 3, stored bottom row first.
        TBrokenCase{"no_end_of_picture", 3, 2, 8, {3, 5, 0, 0, 3, 6, 0, 0}, {6, 6, 6, 5, 5, 5}},
        TBrokenCase{"ends_inside_a_row", 3, 2, 8, {2, 5}, {0, 0, 0, 5, 5, 0}},
        TBrokenCase{"ends_inside_a_literal", 4, 1, 8, {0, 4, 7, 8}, {7, 8, 0, 0}},
        TBrokenCase{"ends_inside_a_delta", 3, 1, 8, {1, 4, 0, 2, 1}, {4, 0, 0}},
        TBrokenCase{"run_past_the_row_end_does_not_wrap", 2, 2, 8, {9, 3, 0, 0, 1, 4, 0, 1}, {4, 0, 3, 3}},
        TBrokenCase{"delta_right_and_up",
                    4,
                    3,
                    8,
                    {1, 1, 0, 2, 2, 1, 1, 2, 0, 1},
                    {0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0}},
        TBrokenCase{"delta_past_the_top", 2, 2, 8, {0, 2, 0, 9, 2, 3, 0, 1}, {0, 0, 0, 0}},
        TBrokenCase{"end_of_picture_early", 2, 2, 8, {2, 1, 0, 1, 2, 2}, {0, 0, 1, 1}},
        TBrokenCase{"rle4_run_alternates", 5, 1, 4, {5, 0x12, 0, 1}, {1, 2, 1, 2, 1}},
        TBrokenCase{"rle4_odd_literal", 4, 1, 4, {0, 3, 0x34, 0x50, 1, 0x66}, {3, 4, 5, 6}},
        // 60,000 rows claimed, the stream only paints the bottom one, which is not kept.
        TBrokenCase{
            "tall_picture_short_stream", 1, 60000, 8, {1, 9, 0, 1}, std::vector<std::uint8_t>(1024, 0)}),
    [](const testing::TestParamInfo<TBrokenCase>& info) { return std::string(info.param.Name); });

TEST(RunLength, OnlyWithItsOwnDepth) {
    // RLE8 marked on a 4-bit picture (and RLE4 on an 8-bit one) is no format we know.
    for (const auto& [bits, compression] : {std::pair{4, 1u}, std::pair{8, 2u}}) {
        TBmpFile bmp = Picture(2, 1, bits, {});
        bmp.Compression = compression;
        bmp.PixelData = std::vector<std::uint8_t>{2, 1, 0, 1};
        const std::vector<std::uint8_t> bytes = BuildBmp(bmp);
        EXPECT_FALSE(TBmpReader(bytes).IsRunLength()) << bits;
        const auto error = CaughtError([&] { ReadBmpRgba(bytes); });
        ASSERT_TRUE(error.has_value()) << bits;
        EXPECT_EQ(std::string(error->what()).rfind("BMP not supported: ", 0), 0u) << error->what();
    }
}

} // namespace
