/*
 * Checks that PNG files of each colour type are decoded to RGBA over black, that palette files
 * also give their own indices, and that damaged, empty or too costly files are refused with one
 * line. Tests fill in a TPngFile, let BuildPng write it and hand the bytes to ReadPngRgba or
 * ReadIndexedPng; several change the bytes in between. The expected pixels come from a separate
 * floating point calculation or from the same picture without interlacing. The later tests bound
 * the work: the decoding cost is judged from the header, and a recording source shows how far into
 * the file the reader went.
 */
#include "CaughtError.h"
#include "Error.h"
#include "PngBuilder.h"
#include "PngReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// ColorType uses the numbers of the PNG format: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB
// with alpha. Only the first three may carry a separate transparency chunk.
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
// In a one-bit picture 13 pixels also leave the last byte of each row partly filled.
constexpr std::uint32_t Height = 11;

TPngFile RandomPng(const TPngCase& c) {
    // The seed depends on the case alone, so both tests that take a case get the same picture on
    // each run: 215 for interlaced 8-bit RGB.
    std::mt19937 random(c.ColorType * 100 + c.BitDepth + (c.Interlaced ? 7 : 0));
    TPngFile png;
    png.Width = Width;
    png.Height = Height;
    png.ColorType = c.ColorType;
    png.BitDepth = c.BitDepth;
    png.Interlaced = c.Interlaced;
    // The largest sample value, 1 for one bit and 65535 for sixteen. For a palette file it is also
    // the last index, and the palette below is filled up to it, so no random sample points past
    // its end.
    const std::uint32_t top = (1u << c.BitDepth) - 1;
    const int channels = png_builder::Channels(c.ColorType);
    for (std::uint32_t i = 0; i < Width * Height * channels; ++i)
        png.Samples.push_back(static_cast<std::uint16_t>(random() % (top + 1)));
    // Some fully clear and some fully opaque pixels besides the partial ones.
    if (c.ColorType == 4 || c.ColorType == 6) {
        // Alpha is the last channel of a pixel, so these are the alphas of the first and second
        // pixel: samples 3 and 7 for RGBA.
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
            // A transparent colour is stored as 16 bits per channel with the high byte first,
            // whatever the bit depth: an 8-bit grey of 77 becomes 0, 77.
            png.Transparency.push_back(static_cast<std::uint8_t>(png.Samples[k] >> 8));
            png.Transparency.push_back(static_cast<std::uint8_t>(png.Samples[k]));
        }
    }
    return png;
}

// What a pixel should read as: channels scaled to 0..1, composited over black, rounded to 8 bits.
std::array<std::uint8_t, 4> Expected(const TPngFile& png, std::uint32_t x, std::uint32_t y) {
    // Works on the raw samples and not on the written file, so it shares no step with the reader
    // under test except for the count of channels.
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
        // Palette colours have eight bits at any index depth, so they are divided by 255 and not
        // by top.
        for (int c = 0; c < 3; ++c)
            rgb[c] = png.Palette[s[0]][c] / 255.0;
        // The transparency list may be shorter than the palette; colours past its end are opaque.
        if (s[0] < png.Transparency.size()) alpha = png.Transparency[s[0]] / 255.0;
        break;
    }
    // The key is compared with the raw samples and needs all channels to match. Scaling to eight
    // bits first would also clear 16-bit neighbours of the key colour.
    if ((png.ColorType == 0 || png.ColorType == 2) && !png.Transparency.empty()) {
        bool key = true;
        for (int c = 0; c < channels; ++c)
            key = key && s[c] == (png.Transparency[2 * c] << 8 | png.Transparency[2 * c + 1]);
        if (key) alpha = 0;
    }
    std::array<std::uint8_t, 4> pixel{};
    // Grey 200 with alpha 128 gives 200 / 255 * 128 / 255 * 255 = 100.4, so 100 is expected.
    for (int c = 0; c < 3; ++c)
        pixel[c] = static_cast<std::uint8_t>(std::lround(rgb[c] * alpha * 255));
    // A partly clear pixel is already mixed with black and therefore counts as opaque; only alpha
    // 0 stays transparent. The exact comparison holds because 0 divided by top is exactly 0.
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
    // For other colour types the answer is false, and there is nothing more to compare.
    ASSERT_EQ(isPalette, png.ColorType == 3);
    if (!isPalette) return;
    ASSERT_EQ(indexed.ColorCount, static_cast<int>(png.Palette.size()));
    EXPECT_EQ(indexed.BitsPerPixel, png.BitDepth);
    // The colour entry takes the palette's three bytes in reverse order, followed by a zero.
    for (int i = 0; i < indexed.ColorCount; ++i)
        EXPECT_EQ(indexed.Colors[i],
                  (TColorEntry{png.Palette[i][2], png.Palette[i][1], png.Palette[i][0], 0}));
    // The 13 x 11 picture lies within the kept area, so each stored sample has its index, one per
    // byte even where the file packs several into a byte.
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
    // Each row of a PNG starts with a byte for its filter. It stays 0, no filter, so the pixel
    // values can be written as they are, from offset 1 of the row.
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
    // Looks at the corners and the middle of the kept square. At 1023, 1023 the value is 4092,
    // which leaves 252 in eight bits.
    for (int y : {0, 511, 1023})
        for (int x : {0, 700, 1023})
            EXPECT_EQ(picture.Pixels[(std::size_t(y) * 1024 + x) * 4], (x * 3 + y) & 0xFF) << x << "," << y;
}

struct TBrokenCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    // The start of the expected message; the decoder's own detail may follow it.
    const char* Message;
};

void PrintTo(const TBrokenCase& c, std::ostream* out) {
    *out << c.Name;
}

// Keeps the first bytes of a sound 40 x 40 RGB file. Eight are the signature alone, and 20 end
// inside the header chunk, which reaches up to byte 33. The minimum keeps resize from adding zeros
// to a file that is already shorter.
std::vector<std::uint8_t> Truncated(std::size_t keep) {
    TPngFile png;
    png.Width = 40;
    png.Height = 40;
    png.Samples.assign(40 * 40 * 3, 99);
    std::vector<std::uint8_t> bytes = BuildPng(png);
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

// 1 << 20 is 1,048,576 pixels, four times the widest picture that is read. No pixels are written,
// as the header alone must settle it.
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
    // The message is meant to be shown as one line, so no line break from the decoder may get
    // through.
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

namespace {

// The file with its last image data chunk's checksum changed by edit, or the file cut edit bytes
// into that checksum (a negative edit).
std::vector<std::uint8_t> WithLastImageDataChecksum(std::vector<std::uint8_t> bytes, int edit) {
    // The end chunk is the last in the file and takes 12 bytes: length, type and checksum of four
    // each, with no data. The checksum of the image data therefore lies in the four bytes before
    // end.
    const std::size_t end = bytes.size() - 12; // the end chunk follows the checksum
    if (edit < 0) {
        // An edit of -1 keeps no byte of the checksum, -2 keeps one and -4 keeps three.
        bytes.resize(end - 4 + static_cast<std::size_t>(-edit - 1));
    } else {
        // Exclusive or with a nonzero edit always changes the byte, so the checksum is sure to be
        // wrong whatever it was.
        bytes[end - 1] = static_cast<std::uint8_t>(bytes[end - 1] ^ edit);
    }
    return bytes;
}

std::vector<std::uint8_t> SmallGreyPng() {
    TPngFile png;
    png.Width = 5;
    png.Height = 3;
    png.ColorType = 0;
    png.Samples.assign(15, 77);
    return BuildPng(png);
}

// Ancillary chunks put between the header and the image data.
std::vector<std::uint8_t> WithChunksAfterHeader(const std::vector<std::uint8_t>& bytes, const char* type,
                                                const std::vector<std::uint8_t>& data, int count) {
    // The signature of 8 bytes, then the header chunk: length and type, 13 bytes of data and a
    // checksum, 25 in all.
    constexpr std::size_t HeaderEnd = 8 + 25;
    std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + HeaderEnd);
    // PutChunk appends to the copied start of the file, so the rest may follow only after the last
    // new chunk.
    for (int i = 0; i < count; ++i)
        png_builder::PutChunk(out, type, data);
    out.insert(out.end(), bytes.begin() + HeaderEnd, bytes.end());
    return out;
}

struct TOneRowCase {
    std::uint8_t ColorType;
    std::uint8_t BitDepth;
    std::uint32_t Width;
};

class PngReaderInterlacedOneRow : public testing::TestWithParam<TOneRowCase> {};

// With one row, the third, fifth and seventh Adam7 pass hold no pixels, since they start at rows
// 4, 2 and 1. Narrow pictures empty more of them: at width 1 only the first pass is left. An empty
// pass has no bytes in the file, not even a filter byte, so the reader must skip it without losing
// its place.
TEST_P(PngReaderInterlacedOneRow, ReadsEveryPixel) {
    const TOneRowCase c = GetParam();
    TPngFile png;
    png.Width = c.Width;
    png.Height = 1;
    png.ColorType = c.ColorType;
    png.BitDepth = c.BitDepth;
    png.Interlaced = true;
    const int channels = png_builder::Channels(c.ColorType);
    const std::uint32_t top = (1u << c.BitDepth) - 1;
    if (c.ColorType == 3)
        for (std::uint32_t i = 0; i <= top; ++i)
            png.Palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 9});
    // The step of 7 makes neighbours differ at each depth, so a pixel put in the wrong column is
    // noticed: one-bit samples run 1, 0, 1, 0.
    for (std::uint32_t i = 0; i < c.Width * channels; ++i)
        png.Samples.push_back(static_cast<std::uint16_t>((i * 7 + 3) % (top + 1)));
    TPngFile flat = png;
    flat.Interlaced = false;
    // The interlaced file gives what the same pixels give without interlacing.
    const TRgbaPicture expected = ReadPngRgba(BuildPng(flat));
    const TRgbaPicture picture = ReadPngRgba(BuildPng(png));
    // Only the width of 1025 goes past the kept 1024 columns and loses its last pixel.
    EXPECT_EQ(picture.Width, static_cast<int>(std::min<std::uint32_t>(c.Width, 1024)));
    EXPECT_EQ(picture.Height, 1);
    EXPECT_EQ(picture.Pixels, expected.Pixels);
    if (c.ColorType == 3) {
        TIndexedPng indexed;
        ASSERT_TRUE(ReadIndexedPng(BuildPng(png), indexed));
        ASSERT_EQ(indexed.Indices.size(), std::size_t(picture.Width));
        for (int x = 0; x < picture.Width; ++x)
            EXPECT_EQ(indexed.Indices[x], png.Samples[x]) << x;
    }
}

// Crosses eight pairs of colour type and depth with seven widths, which makes 56 cases. Widths 1
// to 9 lie around the 8 pixel grid of the interlacing.
INSTANTIATE_TEST_SUITE_P(ColourTypesAndWidths, PngReaderInterlacedOneRow, testing::ValuesIn([] {
                             std::vector<TOneRowCase> cases;
                             const std::pair<std::uint8_t, std::uint8_t> types[] = {
                                 {0, 1}, {0, 16}, {2, 8}, {3, 1}, {3, 4}, {3, 8}, {4, 16}, {6, 8}};
                             for (const auto& [type, depth] : types)
                                 for (std::uint32_t width : {1u, 2u, 3u, 5u, 8u, 9u, 1025u})
                                     cases.push_back({type, depth, width});
                             return cases;
                         }()),
                         [](const testing::TestParamInfo<TOneRowCase>& info) {
                             return "type" + std::to_string(info.param.ColorType) + "_depth" +
                                    std::to_string(info.param.BitDepth) + "_width" +
                                    std::to_string(info.param.Width);
                         });

struct TChecksumCase {
    const char* Name;
    int Edit; // flips these bits of the checksum's last byte; negative: cuts the file in it
    const char* Message;
};

// Guards against a reader that stops as soon as it has its pixels and so never gets to the
// checksum behind them.
class PngReaderLastImageDataChecksum : public testing::TestWithParam<TChecksumCase> {};

TEST_P(PngReaderLastImageDataChecksum, IsChecked) {
    const std::vector<std::uint8_t> bytes = WithLastImageDataChecksum(SmallGreyPng(), GetParam().Edit);
    const auto error = CaughtError([&] { ReadPngRgba(bytes); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Kind(), ErrorKind::InvalidGraphic);
    // The whole message is compared, so a wrong checksum and a missing one must be told apart.
    EXPECT_EQ(std::string(error->what()), GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, PngReaderLastImageDataChecksum,
    testing::Values(
        TChecksumCase{"one_bit_wrong", 1, "PNG picture is not valid: invalid chunk checksum"},
        TChecksumCase{"all_bits_wrong", 0xFF, "PNG picture is not valid: invalid chunk checksum"},
        TChecksumCase{"cut_before_it", -1,
                      "PNG picture is not valid: cut short in its last image data chunk's checksum"},
        TChecksumCase{"cut_after_one_byte", -2,
                      "PNG picture is not valid: cut short in its last image data chunk's checksum"},
        TChecksumCase{"cut_after_three_bytes", -4,
                      "PNG picture is not valid: cut short in its last image data chunk's checksum"}),
    [](const testing::TestParamInfo<TChecksumCase>& info) { return std::string(info.param.Name); });

TEST(PngReader, AFileThatEndsRightAfterItsImageDataIsRead) {
    std::vector<std::uint8_t> bytes = SmallGreyPng();
    // Drops exactly the 12 bytes of the end chunk. The checksum of the image data is still there,
    // which sets this apart from the cut files above.
    bytes.resize(bytes.size() - 12); // no end chunk
    const TRgbaPicture picture = ReadPngRgba(bytes);
    EXPECT_EQ(picture.Width, 5);
    EXPECT_EQ(picture.Pixels[0], 77);
}

TEST(PngReader, ThousandsOfUnusedChunksAreSkipped) {
    // A lower case first letter marks a chunk as ancillary, so a reader may pass over it. The
    // three stand for plain text, compressed text and a private type; the data is no valid
    // compressed text, but that must not matter.
    for (const char* type : {"tEXt", "zTXt", "prVt"}) {
        const std::vector<std::uint8_t> bytes =
            WithChunksAfterHeader(SmallGreyPng(), type, {'k', 0, 0, 'v'}, 2000);
        const TRgbaPicture picture = ReadPngRgba(bytes);
        EXPECT_EQ(picture.Pixels[0], 77) << type;
    }
    // A damaged critical chunk among them is still refused.
    std::vector<std::uint8_t> damaged = WithChunksAfterHeader(SmallGreyPng(), "tEXt", {'k', 0, 'v'}, 10);
    // Counted from the end, byte 13 is the last one of the image data's checksum, just before the
    // 12 bytes of the end chunk.
    damaged[damaged.size() - 13] ^= 1;
    EXPECT_TRUE(CaughtError([&] { ReadPngRgba(damaged); }).has_value());
}

// Skipping the text chunks must not swallow the transparency chunk, which comes after them and
// changes the pixels.
TEST(PngReader, TransparencyStillReachesTheDecoderBehindTextChunks) {
    TPngFile png;
    png.Width = 2;
    png.Height = 1;
    png.ColorType = 0;
    png.Samples = {5, 9};
    png.Transparency = {0, 5};
    const std::vector<std::uint8_t> bytes = WithChunksAfterHeader(BuildPng(png), "tEXt", {'k', 0, 'v'}, 3);
    const TRgbaPicture picture = ReadPngRgba(bytes);
    // Bytes 3 and 7 are the alphas of the first and second pixel.
    EXPECT_EQ(picture.Pixels[3], 0); // grey 5 is the transparent one
    EXPECT_EQ(picture.Pixels[7], 255);
}

struct TEmptyCase {
    std::uint32_t Width, Height;
    const char* Message;
};

class PngReaderEmpty : public testing::TestWithParam<TEmptyCase> {};

TEST_P(PngReaderEmpty, SaysSo) {
    TPngFile png;
    png.Width = GetParam().Width;
    png.Height = GetParam().Height;
    // Without image data the error has to come from the size in the header.
    png.PixelData = false;
    const auto error = CaughtError([&] { ReadPngRgba(BuildPng(png)); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(std::string(error->what()), GetParam().Message);
}

// The last two go past the limits named in their messages: 1 << 20 is above 262,144, and 1 << 31
// is twice 1,073,741,824.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PngReaderEmpty,
    testing::Values(TEmptyCase{0, 0, "PNG picture is empty: 0 x 0 pixels"},
                    TEmptyCase{0, 7, "PNG picture is empty: 0 x 7 pixels"},
                    TEmptyCase{7, 0, "PNG picture is empty: 7 x 0 pixels"},
                    TEmptyCase{1u << 20, 1, "PNG picture is too large: at most 262144 pixels wide are read"},
                    TEmptyCase{1, 1u << 31,
                               "PNG picture is too large: at most 1073741824 pixels high are read"}));

struct TBudgetCase {
    const char* Name;
    std::uint32_t Width, Height;
    bool Interlaced;
    std::uint8_t ColorType, BitDepth;
    // Whether the cost stays within the budget. Such a file still fails, but with another message,
    // as it has no pixels.
    bool Affordable;
};

class PngReaderDecodeBudget : public testing::TestWithParam<TBudgetCase> {};

// Only the header matters: a picture over the budget is refused before any pixel is decoded, one
// within it goes on to find that the file holds no pixels.
TEST_P(PngReaderDecodeBudget, RefusesBeforeDecoding) {
    const TBudgetCase c = GetParam();
    TPngFile png;
    png.Width = c.Width;
    png.Height = c.Height;
    png.Interlaced = c.Interlaced;
    png.ColorType = c.ColorType;
    png.BitDepth = c.BitDepth;
    if (c.ColorType == 3) png.Palette.assign(2, {1, 2, 3});
    png.PixelData = false;
    const auto error = CaughtError([&] { ReadPngRgba(BuildPng(png)); });
    ASSERT_TRUE(error.has_value());
    const std::string message = error->what();
    // Compares two truth values, so it fails both when a costly picture is let through and when an
    // affordable one is refused for its cost.
    EXPECT_EQ(message.rfind("PNG picture needs too much decoding", 0) == 0, !c.Affordable) << message;
}

// The pairs show what counts. A tall picture is affordable when its first 1,024 rows are enough,
// but not interlaced, where the early passes run over its full height. At the greatest width even
// one-bit pixels are too many for 1,024 rows, while three rows are fine.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PngReaderDecodeBudget,
    testing::Values(TBudgetCase{"tall_interlaced", 4096, 524288, true, 2, 8, false},
                    TBudgetCase{"tall", 4096, 524288, false, 2, 8, true},
                    TBudgetCase{"one_wide_billion_high_interlaced", 1, 1u << 30, true, 0, 1, false},
                    TBudgetCase{"one_wide_billion_high", 1, 1u << 30, false, 0, 1, true},
                    TBudgetCase{"widest_rgba16", 262144, 1024, false, 6, 16, false},
                    TBudgetCase{"widest_grey1", 262144, 1024, false, 0, 1, false},
                    TBudgetCase{"widest_grey1_three_rows", 262144, 3, false, 0, 1, true},
                    TBudgetCase{"photo_interlaced", 6000, 4000, true, 2, 8, true},
                    TBudgetCase{"kept_square_rgba16_interlaced", 1024, 1024, true, 6, 16, true},
                    // Each pixel counts, not only its bytes: one-bit pixels widened took over 1.5 s.
                    TBudgetCase{"one_bit_interlaced", 8192, 14944, true, 0, 1, false}),
    [](const testing::TestParamInfo<TBudgetCase>& info) { return std::string(info.param.Name); });

TEST(PngReader, DecodeCostCountsOnlyTheRowsThatMustBeDecoded) {
    // Without interlacing the kept rows alone; with it six passes whole and the last one's kept rows.
    EXPECT_EQ(PngDecodeCost(10, 5000, false, 8, 8), 1024u * (10 + 1 + 10 * (8 + 2) + 256));
    EXPECT_EQ(PngDecodeCost(10, 5000, false, 8, 8), PngDecodeCost(10, 1024, false, 8, 8));
    // When interlaced, the extra rows do count, because the earlier passes come first in the file
    // and have to be read to their end.
    EXPECT_GT(PngDecodeCost(10, 5000, true, 8, 8), PngDecodeCost(10, 1024, true, 8, 8));
    // One pixel: the first pass alone holds it.
    EXPECT_EQ(PngDecodeCost(1, 1, true, 8, 0), 1u + 1 + 2 + 256);
}

// A palette picture handed over as its own indices is bounded alike: the widest interlaced one of
// 3,062 rows took over 2 s.
TEST(PngReader, IndexedPictureIsRefusedBeforeDecodingPastTheBudget) {
    TPngFile png;
    png.Width = 262144;
    png.Height = 3062;
    png.Interlaced = true;
    png.ColorType = 3;
    png.BitDepth = 8;
    png.Palette.assign(2, {1, 2, 3});
    // With no pixels in the file, a reader that started to decode would report a different error.
    png.PixelData = false;
    TIndexedPng out;
    const auto error = CaughtError([&] { ReadIndexedPng(BuildPng(png), out); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(
        std::string(error->what()).rfind("PNG picture needs too much decoding: 262144 x 3062 interlaced", 0),
        0u)
        << error->what();
}

// A source that says how far it was read and claims a huge size past its bytes.
class TRecordingSource final : public TByteSource {
  public:
    explicit TRecordingSource(std::vector<std::uint8_t> bytes) : Bytes_(std::move(bytes)) {}
    // Copies what there is from offset on and returns the count, which is short near the end and 0
    // past it.
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // Notes the end of the range asked for, before it is cut to the bytes at hand, so a
        // request past the end of the file shows as well.
        Furthest = std::max(Furthest, offset + out.size());
        // Has to come before the subtraction below, which is unsigned and would wrap to a huge
        // count for an offset past the end.
        if (offset >= Bytes_.size()) return 0;
        const std::size_t count = std::min<std::uint64_t>(out.size(), Bytes_.size() - offset);
        std::memcpy(out.data(), Bytes_.data() + offset, count);
        return count;
    }
    // An end equal to the size is still held, as it names the position after the last byte.
    bool Holds(std::uint64_t end) override { return end <= Bytes_.size(); }
    std::uint64_t Furthest = 0;

  private:
    std::vector<std::uint8_t> Bytes_;
};

TEST(PngReader, ReadsOnlyWhatTheKeptRowsNeed) {
    // 2000 rows of 3000 pixels with the data stored uncompressed-like (random), so that the rows
    // below the kept ones take most of the file.
    TPngFile png;
    png.Width = 3000;
    png.Height = 2000;
    png.ColorType = 0;
    std::mt19937 random(5);
    png.Samples.resize(std::size_t(png.Width) * png.Height);
    // Random bytes hardly compress, so the place in the file grows evenly with the rows. With
    // equal samples the file would be tiny and a single read could take it whole.
    for (std::uint16_t& sample : png.Samples)
        sample = static_cast<std::uint16_t>(random() & 0xFF);
    const std::vector<std::uint8_t> bytes = BuildPng(png);
    TRecordingSource source(bytes);
    const TRgbaPicture picture = ReadPngRgba(source);
    EXPECT_EQ(picture.Height, 1024);
    // The kept 1,024 of 2,000 rows make up about 51 percent of the file. The limit of 60 percent
    // leaves room for reading ahead in blocks, but not for going through the rest.
    EXPECT_LT(source.Furthest, bytes.size() * 6 / 10);
}

} // namespace
