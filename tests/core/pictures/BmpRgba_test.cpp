#include "BmpBuilder.h"
#include "BmpRgba.h"
#include "Error.h"
#include "UMode7Data.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using TRgba = std::array<std::uint8_t, 4>;

// A picture of 16, 24 or 32 bits: values are the stored pixels, top row first, written
// little-endian in bits / 8 bytes each. Masks go where the header size puts them: into a header of
// 52 bytes and more, else right behind the 40-byte header when the compression asks for them.
struct TTrueColourFile {
    int BitsPerPixel = 24;
    std::uint32_t HeaderSize = 40;
    std::uint32_t Compression = 0;
    std::array<std::uint32_t, 4> Masks{}; // red, green, blue, alpha
    int MaskCount = 0;                    // masks behind a 40-byte header
    int Width = 1;
    int Height = 1; // negative: top-down
    std::vector<std::uint32_t> Values;
};

std::vector<std::uint8_t> Build(const TTrueColourFile& f) {
    TBmpFile bmp;
    bmp.HeaderSize = f.HeaderSize;
    bmp.BitsPerPixel = static_cast<std::uint16_t>(f.BitsPerPixel);
    bmp.Compression = f.Compression;
    bmp.Width = f.Width;
    bmp.Height = f.Height;
    bmp.PixelOffset = 14 + f.HeaderSize + 4 * f.MaskCount;
    const int height = f.Height < 0 ? -f.Height : f.Height;
    const std::size_t stride = BmpRowStride(f.Width, f.BitsPerPixel);
    std::vector<std::uint8_t> data;
    for (int stored = 0; stored < height; ++stored) {
        const int y = f.Height < 0 ? stored : height - 1 - stored;
        std::vector<std::uint8_t> row;
        for (int x = 0; x < f.Width; ++x)
            for (int b = 0; b < f.BitsPerPixel / 8; ++b)
                row.push_back(
                    static_cast<std::uint8_t>(f.Values[static_cast<std::size_t>(y * f.Width + x)] >> 8 * b));
        row.resize(stride, 0);
        data.insert(data.end(), row.begin(), row.end());
    }
    bmp.PixelData = data;
    std::vector<std::uint8_t> file = BuildBmp(bmp);
    const std::size_t masksAt = 14 + 40;
    for (int c = 0; c < 4; ++c) {
        if (f.HeaderSize >= 52 + 4u * (c == 3)) PatchU32(file, masksAt + 4 * c, f.Masks[c]);
        if (c < f.MaskCount) PatchU32(file, masksAt + 4 * c, f.Masks[c]);
    }
    return file;
}

struct TColourCase {
    const char* Name;
    TTrueColourFile File;
    std::vector<TRgba> Expected; // top row first
};

void PrintTo(const TColourCase& c, std::ostream* out) {
    *out << c.Name;
}

// Made by a function from finished parts: GCC 12 at -O2 wrongly warns of "maybe uninitialized"
// vectors when a braced list builds these nested aggregates in place.
TColourCase Case(const char* name, const TTrueColourFile& file, const std::vector<TRgba>& expected) {
    return {name, file, expected};
}

std::vector<TColourCase> ColourCases() {
    constexpr std::uint32_t BitFields = 3;
    constexpr std::uint32_t AlphaBitFields = 6;
    return {
        Case("24 bits bottom-up", {24, 40, 0, {}, 0, 2, 2, {0x112233, 0x445566, 0x778899, 0xAABBCC}},
             {{0x11, 0x22, 0x33, 255},
              {0x44, 0x55, 0x66, 255},
              {0x77, 0x88, 0x99, 255},
              {0xAA, 0xBB, 0xCC, 255}}),
        Case("24 bits top-down with row padding",
             {24, 40, 0, {}, 0, 3, -2, {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112}},
             {{1, 2, 3, 255},
              {4, 5, 6, 255},
              {7, 8, 9, 255},
              {10, 11, 12, 255},
              {13, 14, 15, 255},
              {16, 17, 18, 255}}),
        Case("16 bits without masks are 5-5-5", {16, 40, 0, {}, 0, 3, 1, {0x7C00, 0x03E0, 0x0010}},
             {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 132, 255}}),
        Case("16 bits 5-6-5 with masks behind the header",
             {16, 40, BitFields, {0xF800, 0x07E0, 0x001F, 0}, 3, 2, 1, {0x07E0, 0x0020}},
             {{0, 255, 0, 255}, {0, 4, 0, 255}}),
        Case("32 bits without masks: the fourth byte is not alpha", {32, 40, 0, {}, 0, 1, 1, {0x00AABBCC}},
             {{0xAA, 0xBB, 0xCC, 255}}),
        Case("32 bits with alpha in a 124-byte header, top-down",
             {32,
              124,
              BitFields,
              {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
              0,
              3,
              -1,
              {0xFF102030, 0x00102030, 0x80FF8040}},
             {{0x10, 0x20, 0x30, 255}, {0, 0, 0, 0}, {128, 64, 32, 255}}),
        Case("32 bits with masks in another order in a 108-byte header",
             {32, 108, BitFields, {0x000000FF, 0x0000FF00, 0x00FF0000, 0}, 0, 1, 1, {0x00332211}},
             {{0x11, 0x22, 0x33, 255}}),
        Case("16 bits with four masks behind the header",
             {16, 40, AlphaBitFields, {0x0F00, 0x00F0, 0x000F, 0xF000}, 4, 2, 1, {0xFF00, 0x0FFF}},
             {{255, 0, 0, 255}, {0, 0, 0, 0}}),
    };
}

class BmpRgbaColours : public testing::TestWithParam<TColourCase> {};

TEST_P(BmpRgbaColours, ReadsEachPixelAsRgbaAndTheImportStillRefusesTheDepth) {
    const TColourCase& c = GetParam();
    const std::vector<std::uint8_t> file = Build(c.File);
    const TRgbaPicture picture = ReadBmpRgba(file);
    ASSERT_EQ(picture.Width, c.File.Width);
    ASSERT_EQ(picture.Height, std::abs(c.File.Height));
    EXPECT_EQ(picture.SourceWidth, picture.Width);
    EXPECT_EQ(picture.SourceHeight, picture.Height);
    ASSERT_EQ(picture.Pixels.size(), c.Expected.size() * 4);
    for (std::size_t i = 0; i < c.Expected.size(); ++i) {
        const TRgba got{picture.Pixels[4 * i], picture.Pixels[4 * i + 1], picture.Pixels[4 * i + 2],
                        picture.Pixels[4 * i + 3]};
        EXPECT_EQ(got, c.Expected[i]) << "pixel " << i;
    }
    auto data = std::make_unique<TMode7Data>();
    EXPECT_EQ(data->ImportPictureFromBytes(file), TLoadResult::BadColorDepth);
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpRgbaColours, testing::ValuesIn(ColourCases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(BmpRgba, IndexedPicturesGoThroughTheirColourTable) {
    const struct {
        int BitsPerPixel;
        int Width;
    } cases[] = {{1, 11}, {4, 5}, {8, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.BitsPerPixel);
        TBmpFile bmp;
        bmp.BitsPerPixel = static_cast<std::uint16_t>(c.BitsPerPixel);
        bmp.Width = c.Width;
        bmp.Height = 2;
        // A short table: an index past it is black.
        bmp.ColorCount = 2;
        bmp.Colors = {BmpColor(10, 20, 30), BmpColor(200, 100, 50)};
        for (int i = 0; i < 2 * c.Width; ++i)
            bmp.Pixels.push_back(static_cast<std::uint8_t>(i % 3 % (1 << c.BitsPerPixel)));
        const TRgbaPicture picture = ReadBmpRgba(BuildBmp(bmp));
        ASSERT_EQ(picture.Pixels.size(), static_cast<std::size_t>(2 * c.Width * 4));
        for (int i = 0; i < 2 * c.Width; ++i) {
            const std::uint8_t index = bmp.Pixels[static_cast<std::size_t>(i)];
            const TRgba expected = index == 0   ? TRgba{10, 20, 30, 255}
                                   : index == 1 ? TRgba{200, 100, 50, 255}
                                                : TRgba{0, 0, 0, 255};
            const std::uint8_t* p = picture.Pixels.data() + 4 * i;
            EXPECT_EQ((TRgba{p[0], p[1], p[2], p[3]}), expected) << i;
        }
    }
}

TEST(BmpRgba, KeepsOnlyTheTopLeftSquare) {
    TTrueColourFile f;
    f.Width = 1030;
    f.Height = 1100;
    for (int y = 0; y < f.Height; ++y)
        for (int x = 0; x < f.Width; ++x)
            f.Values.push_back(static_cast<std::uint32_t>(x % 256 << 16 | y % 256 << 8 | (x + y) % 7));
    const TRgbaPicture picture = ReadBmpRgba(Build(f));
    EXPECT_EQ(picture.Width, TRgbaPicture::MaxSide);
    EXPECT_EQ(picture.Height, TRgbaPicture::MaxSide);
    EXPECT_EQ(picture.SourceWidth, 1030);
    EXPECT_EQ(picture.SourceHeight, 1100);
    ASSERT_EQ(picture.Pixels.size(), std::size_t{1024} * 1024 * 4);
    for (const int y : {0, 511, 1023})
        for (const int x : {0, 300, 1023}) {
            const std::uint8_t* p = picture.Pixels.data() + (std::size_t{1024} * y + x) * 4;
            EXPECT_EQ((TRgba{p[0], p[1], p[2], p[3]}),
                      (TRgba{static_cast<std::uint8_t>(x % 256), static_cast<std::uint8_t>(y % 256),
                             static_cast<std::uint8_t>((x + y) % 7), 255}))
                << x << "," << y;
        }
}

TEST(BmpRgba, BrokenOrUnreadableFilesThrowOneLine) {
    TTrueColourFile deep{24, 40, 0, {}, 0, 4, 4, std::vector<std::uint32_t>(16, 0x123456)};
    std::vector<std::uint8_t> cut = Build(deep);
    cut.resize(cut.size() - 5);
    TTrueColourFile gap{16, 40, 3, {0xF0F0, 0x0F00, 0x000F, 0}, 3, 1, 1, {1}};
    TTrueColourFile noMasks{16, 40, 3, {}, 0, 1, 1, {1}};
    std::vector<std::uint8_t> masksCut = Build(noMasks);
    masksCut.resize(14 + 40 + 5);
    TTrueColourFile fieldsOn24{24, 40, 3, {0xFF0000, 0xFF00, 0xFF, 0}, 3, 1, 1, {1}};
    TBmpFile rle;
    rle.Compression = 1;
    rle.Colors = {BmpColor(1, 2, 3)};
    rle.Pixels = {0};
    TBmpFile notBmp;
    notBmp.Magic[0] = 'X';

    const struct {
        const char* Name;
        std::vector<std::uint8_t> File;
        std::string Message;
        TLoadResult Import;
    } cases[] = {
        {"empty", {}, "Bitmap image is not valid", TLoadResult::BadColorDepth},
        {"not a bitmap", BuildBmp(notBmp), "Bitmap image is not valid", TLoadResult::Done},
        {"pixels cut short", cut, "Stream read error", TLoadResult::BadColorDepth},
        {"mask with a gap", Build(gap), "BMP not supported: colour mask not contiguous (16 bits per pixel)",
         TLoadResult::BadColorDepth},
        {"masks cut off", masksCut, "BMP not supported: colour masks missing (16 bits per pixel)",
         TLoadResult::BadColorDepth},
        {"masks on 24 bits", Build(fieldsOn24),
         "BMP not supported: compressed or of another depth (24 bits per pixel)", TLoadResult::BadColorDepth},
        {"run-length coded", BuildBmp(rle),
         "BMP not supported: compressed or of another depth (8 bits per pixel)", TLoadResult::BadColorDepth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            ReadBmpRgba(c.File);
            ADD_FAILURE() << "no error";
        } catch (const TError& error) {
            EXPECT_EQ(error.what(), c.Message);
        }
        // The import answers such files as it always has: refused for their depth, or its error.
        auto data = std::make_unique<TMode7Data>();
        if (c.Import == TLoadResult::Done)
            EXPECT_THROW(data->ImportPictureFromBytes(c.File), TError);
        else
            EXPECT_EQ(data->ImportPictureFromBytes(c.File), c.Import);
    }
}

} // namespace
