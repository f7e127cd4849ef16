#include "CaughtError.h"
#include "Error.h"
#include "PngBuilder.h"
#include "PngReader.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

struct TPngCase {
    const char* Name;
    std::uint8_t ColorType;
    std::uint8_t BitDepth;
    bool Interlaced;
    bool Transparency; // a tRNS chunk (palette, grey or RGB)
};

void PrintTo(const TPngCase& c, std::ostream* out) {
    *out << c.Name;
}

// Odd sizes, so that every Adam7 pass has a ragged edge.
constexpr std::uint32_t Width = 13;
constexpr std::uint32_t Height = 11;

TPngFile RandomPng(const TPngCase& c) {
    std::mt19937 random(c.ColorType * 100 + c.BitDepth + (c.Interlaced ? 7 : 0));
    TPngFile png;
    png.Width = Width;
    png.Height = Height;
    png.ColorType = c.ColorType;
    png.BitDepth = c.BitDepth;
    png.Interlaced = c.Interlaced;
    const std::uint32_t top = (1u << c.BitDepth) - 1;
    const int channels = png_builder::Channels(c.ColorType);
    for (std::uint32_t i = 0; i < Width * Height * channels; ++i)
        png.Samples.push_back(static_cast<std::uint16_t>(random() % (top + 1)));
    // Some fully clear and some fully opaque pixels besides the partial ones.
    if (c.ColorType == 4 || c.ColorType == 6) {
        png.Samples[channels - 1] = 0;
        png.Samples[2 * channels - 1] = static_cast<std::uint16_t>(top);
    }
    if (c.ColorType == 3) {
        for (std::uint32_t i = 0; i <= top; ++i)
            png.Palette.push_back({static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                   static_cast<std::uint8_t>(random())});
        if (c.Transparency)
            for (std::uint32_t i = 0; i <= top; ++i)
                png.Transparency.push_back(i == 0 ? 0 : i == 1 ? 255 : static_cast<std::uint8_t>(random()));
    } else if (c.Transparency) {
        // The key colour is the first pixel's, so at least one pixel is clear.
        for (int k = 0; k < channels; ++k) {
            png.Transparency.push_back(static_cast<std::uint8_t>(png.Samples[k] >> 8));
            png.Transparency.push_back(static_cast<std::uint8_t>(png.Samples[k]));
        }
    }
    return png;
}

// What a pixel should read as: channels scaled to 0..1, composited over black, rounded to 8 bits.
std::array<std::uint8_t, 4> Expected(const TPngFile& png, std::uint32_t x, std::uint32_t y) {
    const int channels = png_builder::Channels(png.ColorType);
    const double top = (1u << png.BitDepth) - 1;
    const std::uint16_t* s = &png.Samples[(std::size_t(y) * png.Width + x) * channels];
    double rgb[3];
    double alpha = 1;
    switch (png.ColorType) {
    case 0:
        rgb[0] = rgb[1] = rgb[2] = s[0] / top;
        break;
    case 2:
        for (int c = 0; c < 3; ++c)
            rgb[c] = s[c] / top;
        break;
    case 4:
        rgb[0] = rgb[1] = rgb[2] = s[0] / top;
        alpha = s[1] / top;
        break;
    case 6:
        for (int c = 0; c < 3; ++c)
            rgb[c] = s[c] / top;
        alpha = s[3] / top;
        break;
    case 3:
        for (int c = 0; c < 3; ++c)
            rgb[c] = png.Palette[s[0]][c] / 255.0;
        if (s[0] < png.Transparency.size()) alpha = png.Transparency[s[0]] / 255.0;
        break;
    }
    if ((png.ColorType == 0 || png.ColorType == 2) && !png.Transparency.empty()) {
        bool key = true;
        for (int c = 0; c < channels; ++c)
            key = key && s[c] == (png.Transparency[2 * c] << 8 | png.Transparency[2 * c + 1]);
        if (key) alpha = 0;
    }
    std::array<std::uint8_t, 4> pixel{};
    for (int c = 0; c < 3; ++c)
        pixel[c] = static_cast<std::uint8_t>(std::lround(rgb[c] * alpha * 255));
    pixel[3] = alpha == 0 ? 0 : 255;
    return pixel;
}

class PngReaderFormats : public testing::TestWithParam<TPngCase> {};

TEST_P(PngReaderFormats, EveryPixelScaledAndComposited) {
    const TPngFile png = RandomPng(GetParam());
    const TRgbaPicture picture = ReadPngRgba(BuildPng(png));
    ASSERT_EQ(picture.Width, static_cast<int>(Width));
    ASSERT_EQ(picture.Height, static_cast<int>(Height));
    ASSERT_EQ(picture.Pixels.size(), std::size_t(Width * Height * 4));
    for (std::uint32_t y = 0; y < Height; ++y)
        for (std::uint32_t x = 0; x < Width; ++x) {
            const std::array<std::uint8_t, 4> want = Expected(png, x, y);
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(picture.Pixels[(y * Width + x) * 4 + c], want[c])
                    << "pixel " << x << "," << y << " channel " << c;
        }
}

TEST_P(PngReaderFormats, PaletteFilesGiveTheirOwnIndices) {
    const TPngFile png = RandomPng(GetParam());
    TIndexedPng indexed;
    const bool isPalette = ReadIndexedPng(BuildPng(png), indexed);
    ASSERT_EQ(isPalette, png.ColorType == 3);
    if (!isPalette) return;
    ASSERT_EQ(indexed.ColorCount, static_cast<int>(png.Palette.size()));
    EXPECT_EQ(indexed.BitsPerPixel, png.BitDepth);
    for (int i = 0; i < indexed.ColorCount; ++i)
        EXPECT_EQ(indexed.Colors[i],
                  (TColorEntry{png.Palette[i][2], png.Palette[i][1], png.Palette[i][0], 0}));
    ASSERT_EQ(indexed.Indices.size(), png.Samples.size());
    for (std::size_t i = 0; i < png.Samples.size(); ++i)
        ASSERT_EQ(indexed.Indices[i], png.Samples[i]) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(
    AllTypes, PngReaderFormats,
    testing::Values(
        TPngCase{"grey1", 0, 1, false, false}, TPngCase{"grey2_interlaced", 0, 2, true, false},
        TPngCase{"grey4", 0, 4, false, false}, TPngCase{"grey8_key", 0, 8, false, true},
        TPngCase{"grey16_interlaced", 0, 16, true, false}, TPngCase{"rgb8", 2, 8, false, false},
        TPngCase{"rgb8_interlaced_key", 2, 8, true, true}, TPngCase{"rgb16", 2, 16, false, false},
        TPngCase{"palette1", 3, 1, false, false}, TPngCase{"palette2_interlaced", 3, 2, true, false},
        TPngCase{"palette4_trns", 3, 4, false, true}, TPngCase{"palette8_interlaced_trns", 3, 8, true, true},
        TPngCase{"grey_alpha8", 4, 8, false, false}, TPngCase{"grey_alpha16_interlaced", 4, 16, true, false},
        TPngCase{"rgba8_interlaced", 6, 8, true, false}, TPngCase{"rgba16", 6, 16, false, false}),
    [](const testing::TestParamInfo<TPngCase>& info) { return std::string(info.param.Name); });

TEST(PngReader, KeepsTheTopLeftOfAHugePicture) {
    // 30000 x 30000 grey pixels claimed, only the first 1030 rows in the file: the rows below the
    // kept ones are never decoded, and nothing the size of the whole picture is allocated.
    TPngFile png;
    png.Width = 30000;
    png.Height = 30000;
    png.ColorType = 0;
    const std::size_t stride = png.Width + 1;
    png.RawScanlines.assign(stride * 1030, 0);
    for (std::uint32_t y = 0; y < 1030; ++y)
        for (std::uint32_t x = 0; x < png.Width; ++x)
            png.RawScanlines[y * stride + 1 + x] = static_cast<std::uint8_t>(x * 3 + y);
    const TRgbaPicture picture = ReadPngRgba(BuildPng(png));
    EXPECT_EQ(picture.SourceWidth, 30000);
    EXPECT_EQ(picture.SourceHeight, 30000);
    ASSERT_EQ(picture.Width, 1024);
    ASSERT_EQ(picture.Height, 1024);
    for (int y : {0, 511, 1023})
        for (int x : {0, 700, 1023})
            EXPECT_EQ(picture.Pixels[(std::size_t(y) * 1024 + x) * 4], (x * 3 + y) & 0xFF) << x << "," << y;
}

struct TBrokenCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    const char* Message;
};

void PrintTo(const TBrokenCase& c, std::ostream* out) {
    *out << c.Name;
}

std::vector<std::uint8_t> Truncated(std::size_t keep) {
    TPngFile png;
    png.Width = 40;
    png.Height = 40;
    png.Samples.assign(40 * 40 * 3, 99);
    std::vector<std::uint8_t> bytes = BuildPng(png);
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

std::vector<std::uint8_t> TooWide() {
    TPngFile png;
    png.Width = 1u << 20;
    png.PixelData = false;
    return BuildPng(png);
}

std::vector<std::uint8_t> NoPixels() {
    TPngFile png;
    png.PixelData = false;
    png.Samples.assign(3, 0);
    return BuildPng(png);
}

class PngReaderBroken : public testing::TestWithParam<TBrokenCase> {};

TEST_P(PngReaderBroken, OneLineError) {
    const auto error = CaughtError([&] { ReadPngRgba(GetParam().Bytes); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Kind(), ErrorKind::InvalidGraphic);
    const std::string message = error->what();
    EXPECT_EQ(message.rfind(GetParam().Message, 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PngReaderBroken,
    testing::Values(
        TBrokenCase{"empty", {}, "PNG picture is not valid: no PNG signature"},
        TBrokenCase{"bmp", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, "PNG picture is not valid: no PNG signature"},
        TBrokenCase{"signature_only", Truncated(8), "PNG picture is not valid"},
        TBrokenCase{"cut_in_header", Truncated(20), "PNG picture is not valid"},
        TBrokenCase{"cut_in_pixels", Truncated(100), "PNG picture is not valid"},
        TBrokenCase{"too_wide", TooWide(), "PNG picture is too large"},
        TBrokenCase{"no_pixel_data", NoPixels(), "PNG picture is not valid"}),
    [](const testing::TestParamInfo<TBrokenCase>& info) { return std::string(info.param.Name); });

} // namespace
