#include "BmpBuilder.h"
#include "BmpReader.h"
#include "Error.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A picture whose every pixel differs from its neighbours, so that a swapped row, a lost pad
// byte or a nibble read in the wrong order shows.
std::vector<std::uint8_t> Pattern(int width, int height, int bitsPerPixel) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    const int mask = (1 << bitsPerPixel) - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>((x * 7 + y * 13 + 1) & mask);
    return pixels;
}

std::vector<TColorEntry> Colours(int count) {
    std::vector<TColorEntry> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back(BmpColor(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                   static_cast<std::uint8_t>(i * 3)));
    return colours;
}

std::vector<std::uint8_t> Row(const TBmpReader& reader, std::int64_t y, std::size_t count) {
    std::vector<std::uint8_t> row(count, 0xEE);
    reader.ReadRow(y, row);
    return row;
}

struct TLayout {
    const char* Name;
    std::uint32_t HeaderSize;
    int BitsPerPixel;
    int Width;
    int Height; // negative: top-down
    std::uint32_t Compression;
};

void PrintTo(const TLayout& c, std::ostream* out) {
    *out << c.Name;
}

class BmpReaderLayout : public testing::TestWithParam<TLayout> {};

TEST_P(BmpReaderLayout, DeliversColourTableAndRowsTopFirst) {
    const TLayout layout = GetParam();
    TBmpFile bmp;
    bmp.HeaderSize = layout.HeaderSize;
    bmp.BitsPerPixel = static_cast<std::uint16_t>(layout.BitsPerPixel);
    bmp.Width = layout.Width;
    bmp.Height = layout.Height;
    bmp.Compression = layout.Compression;
    bmp.Colors = Colours(1 << layout.BitsPerPixel);
    const int height = layout.Height < 0 ? -layout.Height : layout.Height;
    bmp.Pixels = Pattern(layout.Width, height, layout.BitsPerPixel);
    const std::vector<std::uint8_t> file = BuildBmp(bmp);

    const TBmpReader reader(file);
    ASSERT_TRUE(reader.IsIndexed());
    EXPECT_EQ(reader.BitsPerPixel(), layout.BitsPerPixel);
    EXPECT_EQ(reader.Width(), layout.Width);
    EXPECT_EQ(reader.Height(), height);
    const std::vector<TColorEntry> table(reader.ColorTable().begin(), reader.ColorTable().end());
    EXPECT_EQ(table, bmp.Colors);
    for (int y = 0; y < height; ++y) {
        const std::vector<std::uint8_t> expected(bmp.Pixels.begin() + y * layout.Width,
                                                 bmp.Pixels.begin() + (y + 1) * layout.Width);
        EXPECT_EQ(Row(reader, y, layout.Width), expected) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BmpReaderLayout,
    testing::Values(TLayout{"Core8", 12, 8, 5, 3, 0}, TLayout{"Core4", 12, 4, 7, 3, 0},
                    TLayout{"Core1", 12, 1, 13, 2, 0}, TLayout{"Info8BottomUp", 40, 8, 5, 3, 0},
                    TLayout{"Info8TopDown", 40, 8, 5, -3, 0}, TLayout{"Info4OddWidth", 40, 4, 9, 4, 0},
                    TLayout{"Info4TopDown", 40, 4, 3, -5, 0}, TLayout{"Info1AcrossWords", 40, 1, 37, 3, 0},
                    TLayout{"Info1TopDown", 40, 1, 9, -2, 0}, TLayout{"Os2Header", 64, 8, 6, 2, 0},
                    TLayout{"V4Header", 108, 8, 3, 3, 0}, TLayout{"V5Header", 124, 4, 5, -2, 0},
                    TLayout{"BitFields8", 40, 8, 4, 2, 3}, TLayout{"BitFields1V5", 124, 1, 10, 2, 3}),
    [](const testing::TestParamInfo<TLayout>& info) { return std::string(info.param.Name); });

struct TColourCountCase {
    const char* Name;
    int BitsPerPixel;
    std::uint32_t Declared;
    int ColoursInFile;
    std::size_t Expected;
};

TEST(BmpReader, ColourCountGivesTableLength) {
    const TColourCountCase cases[] = {
        {"zero means two at 1 bit", 1, 0, 2, 2},
        {"zero means sixteen at 4 bits", 4, 0, 16, 16},
        {"zero means all at 8 bits", 8, 0, 256, 256},
        {"short table at 8 bits", 8, 3, 3, 3},
        {"short table at 4 bits", 4, 5, 5, 5},
        // Counts past 256 are cut to 256 before the table is read: the file need hold no more.
        {"over 256 at 8 bits", 8, 1000, 256, 256},
        {"billions at 8 bits", 8, 0xFFFFFFFF, 256, 256},
    };
    for (const TColourCountCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBmpFile bmp;
        bmp.BitsPerPixel = static_cast<std::uint16_t>(c.BitsPerPixel);
        bmp.ColorCount = c.Declared;
        bmp.Colors = Colours(c.ColoursInFile);
        bmp.Pixels = {0};
        const std::vector<std::uint8_t> file = BuildBmp(bmp);
        const TBmpReader reader(file);
        ASSERT_EQ(reader.ColorTable().size(), c.Expected);
        EXPECT_EQ(reader.ColorTable().back(), bmp.Colors[c.Expected - 1]);
    }
}

TEST(BmpReader, ReservedBytesOfTheColourTableReadAsZero) {
    TBmpFile bmp;
    bmp.ColorCount = 2;
    bmp.Colors = {TColorEntry{1, 2, 3, 0x7F}, TColorEntry{4, 5, 6, 0xFF}};
    bmp.Pixels = {1};
    const std::vector<std::uint8_t> file = BuildBmp(bmp);
    const TBmpReader reader(file);
    EXPECT_EQ(reader.ColorTable()[0], (TColorEntry{1, 2, 3, 0}));
    EXPECT_EQ(reader.ColorTable()[1], (TColorEntry{4, 5, 6, 0}));
}

TEST(BmpReader, PixelsComeFromTheFileHeaderOffsetNotFromTheTableEnd) {
    TBmpFile bmp;
    bmp.Width = 4;
    bmp.Height = 2;
    bmp.ColorCount = 2;
    bmp.Colors = Colours(2);
    const std::uint32_t tableEnd = 14 + 40 + 2 * 4;
    bmp.PixelOffset = tableEnd + 10; // ten bytes that are not pixels
    bmp.Pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    bmp.Trailing = std::vector<std::uint8_t>(50, 0xAB);
    std::vector<std::uint8_t> file = BuildBmp(bmp);
    std::fill(file.begin() + tableEnd, file.begin() + tableEnd + 10, 0xCC);

    const TBmpReader reader(file);
    EXPECT_EQ(Row(reader, 0, 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(Row(reader, 1, 4), (std::vector<std::uint8_t>{5, 6, 7, 8}));
}

TEST(BmpReader, PixelDataThatEndEarlyReadAsIndexZero) {
    TBmpFile bmp;
    bmp.Width = 6; // stride 8
    bmp.Height = -3;
    bmp.Colors = Colours(256);
    bmp.Pixels = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 26};
    const std::size_t pixelStart = 14 + 40 + 256 * 4;
    bmp.TruncateTo = pixelStart + 8 + 3; // row 0 whole, three bytes of row 1, nothing of row 2

    const std::vector<std::uint8_t> file = BuildBmp(bmp);
    const TBmpReader reader(file);
    EXPECT_EQ(Row(reader, 0, 6), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Row(reader, 1, 6), (std::vector<std::uint8_t>{11, 12, 13, 0, 0, 0}));
    EXPECT_EQ(Row(reader, 2, 6), (std::vector<std::uint8_t>(6, 0)));
}

TEST(BmpReader, PackedPixelsThatEndEarlyReadAsIndexZero) {
    TBmpFile bmp;
    bmp.BitsPerPixel = 4;
    bmp.Width = 6;
    bmp.Height = -1;
    bmp.Colors = Colours(16);
    bmp.Pixels = {15, 14, 13, 12, 11, 10};
    bmp.TruncateTo = 14 + 40 + 16 * 4 + 2; // two bytes: four pixels
    const std::vector<std::uint8_t> file = BuildBmp(bmp);
    const TBmpReader reader(file);
    EXPECT_EQ(Row(reader, 0, 6), (std::vector<std::uint8_t>{15, 14, 13, 12, 0, 0}));
}

TEST(BmpReader, HostileSizesCostNothingAndReadAsZero) {
    struct TCase {
        const char* Name;
        std::size_t At;
        std::uint32_t Value;
    };
    const TCase cases[] = {
        {"widest", 18, 0x7FFFFFFF},
        {"tallest bottom-up", 22, 0x7FFFFFFF},
        {"tallest top-down", 22, 0x80000000},
        {"pixels past the end", 10, 0xFFFFFFFF},
        {"colour count in the billions", 46, 0xFFFFFFFF},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBmpFile bmp;
        bmp.Width = 2;
        bmp.Height = 2;
        bmp.Colors = Colours(256);
        bmp.Pixels = {1, 2, 3, 4};
        std::vector<std::uint8_t> file = BuildBmp(bmp);
        PatchU32(file, c.At, c.Value);

        const TBmpReader reader(file);
        ASSERT_TRUE(reader.IsIndexed());
        EXPECT_GE(reader.Width(), 2);
        EXPECT_GE(reader.Height(), 2);
        // The rows a 1024 x 1024 import would ask for: whatever they hold, they come from the file.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(std::min<std::int64_t>(reader.Width(), 1024)));
        for (std::int64_t y = 0; y < std::min<std::int64_t>(reader.Height(), 1024); ++y)
            reader.ReadRow(y, row);
    }
}

TEST(BmpReader, TopDownHeightOfMinusTwoToThe31IsTakenAsPositive) {
    TBmpFile bmp;
    bmp.Width = 2;
    bmp.Height = -1;
    bmp.Colors = Colours(256);
    bmp.Pixels = {7, 9};
    std::vector<std::uint8_t> file = BuildBmp(bmp);
    PatchU32(file, 22, 0x80000000);
    const TBmpReader reader(file);
    EXPECT_EQ(reader.Height(), std::int64_t{1} << 31);
    EXPECT_EQ(Row(reader, 0, 2), (std::vector<std::uint8_t>{7, 9}));
}

TEST(BmpReader, EmptyFileIsAPictureWithoutDepth) {
    const TBmpReader reader(std::span<const std::uint8_t>{});
    EXPECT_EQ(reader.BitsPerPixel(), 0);
    EXPECT_FALSE(reader.IsIndexed());
}

struct TUnindexedCase {
    const char* Name;
    std::uint32_t HeaderSize;
    int BitsPerPixel;
    std::uint32_t Compression;
};

TEST(BmpReader, OtherDepthsAndCompressionsAreNotIndexed) {
    const TUnindexedCase cases[] = {
        {"2 bits", 40, 2, 0},
        {"16 bits", 40, 16, 0},
        {"24 bits", 40, 24, 0},
        {"32 bits", 40, 32, 0},
        {"0 bits", 40, 0, 0},
        {"24 bits core", 12, 24, 0},
        {"16 bit fields", 40, 16, 3},
        {"RLE8", 40, 8, 1},
        {"RLE4", 40, 4, 2},
        {"JPEG", 40, 8, 4},
        {"PNG", 40, 8, 5},
        {"OS/2 Huffman", 64, 1, 3},
        {"OS/2 RLE24", 64, 8, 4},
        {"alpha bit fields", 124, 8, 6},
    };
    for (const TUnindexedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBmpFile bmp;
        bmp.HeaderSize = c.HeaderSize;
        bmp.BitsPerPixel = static_cast<std::uint16_t>(c.BitsPerPixel);
        bmp.Compression = c.Compression;
        bmp.Width = 4;
        bmp.Height = 4;
        // No colour table at all: such a file is refused for its depth, never for a short table.
        const std::vector<std::uint8_t> file = BuildBmp(bmp);
        const TBmpReader reader(file);
        EXPECT_FALSE(reader.IsIndexed());
        EXPECT_EQ(reader.BitsPerPixel(), c.BitsPerPixel);
    }
}

struct TBrokenCase {
    const char* Name;
    std::vector<std::uint8_t> File;
    const char* Message;
    const char* Kind;
};

std::vector<std::uint8_t> Text(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<TBrokenCase> BrokenFiles() {
    const char* notValid = "Bitmap image is not valid";
    const char* readError = "Stream read error";
    TBmpFile good;
    good.Width = 3;
    good.Height = 2;
    good.Colors = Colours(256);
    good.Pixels = Pattern(3, 2, 8);
    auto with = [&good](auto change) {
        TBmpFile bmp = good;
        change(bmp);
        return BuildBmp(bmp);
    };
    auto headerSize = [&](std::uint32_t size) { return with([size](TBmpFile& s) { s.HeaderSize = size; }); };

    return {
        {"one byte", {'B'}, readError, ErrorKind::Read},
        {"13 bytes of BM", with([](TBmpFile& s) { s.TruncateTo = 13; }), readError, ErrorKind::Read},
        {"text of 14 bytes", Text("Hello, bitmap!"), notValid, ErrorKind::InvalidGraphic},
        {"BM with a wrong case", with([](TBmpFile& s) { s.Magic[1] = 'm'; }), notValid,
         ErrorKind::InvalidGraphic},
        {"file header alone", with([](TBmpFile& s) { s.TruncateTo = 14; }), readError, ErrorKind::Read},
        {"header size cut", with([](TBmpFile& s) { s.TruncateTo = 17; }), readError, ErrorKind::Read},
        {"header size 0", headerSize(0), notValid, ErrorKind::InvalidGraphic},
        {"header size 11", headerSize(11), notValid, ErrorKind::InvalidGraphic},
        {"header size 13", headerSize(13), notValid, ErrorKind::InvalidGraphic},
        {"header size 39", headerSize(39), notValid, ErrorKind::InvalidGraphic},
        {"info header cut", with([](TBmpFile& s) { s.TruncateTo = 14 + 39; }), readError, ErrorKind::Read},
        {"core header cut", with([](TBmpFile& s) { s.HeaderSize = 12, s.TruncateTo = 14 + 11; }), readError,
         ErrorKind::Read},
        {"planes 0", with([](TBmpFile& s) { s.Planes = 0; }), notValid, ErrorKind::InvalidGraphic},
        {"planes 2", with([](TBmpFile& s) { s.Planes = 2; }), notValid, ErrorKind::InvalidGraphic},
        {"core planes 3", with([](TBmpFile& s) { s.HeaderSize = 12, s.Planes = 3; }), notValid,
         ErrorKind::InvalidGraphic},
        {"width 0", with([](TBmpFile& s) { s.Width = 0, s.Pixels.clear(); }), notValid,
         ErrorKind::InvalidGraphic},
        {"negative width", with([](TBmpFile& s) { s.Width = -3, s.Pixels.clear(); }), notValid,
         ErrorKind::InvalidGraphic},
        {"height 0", with([](TBmpFile& s) { s.Height = 0, s.Pixels.clear(); }), notValid,
         ErrorKind::InvalidGraphic},
        {"core width 0", with([](TBmpFile& s) { s.HeaderSize = 12, s.Width = 0, s.Pixels.clear(); }),
         notValid, ErrorKind::InvalidGraphic},
        {"planes checked before the depth",
         with([](TBmpFile& s) { s.BitsPerPixel = 24, s.Planes = 2, s.Pixels.clear(); }), notValid,
         ErrorKind::InvalidGraphic},
        {"ends inside the colour table", with([](TBmpFile& s) { s.TruncateTo = 14 + 40 + 255 * 4 + 3; }),
         readError, ErrorKind::Read},
        {"ends inside a core colour table",
         with([](TBmpFile& s) { s.HeaderSize = 12, s.TruncateTo = 14 + 12 + 100 * 3; }), readError,
         ErrorKind::Read},
        {"declared table longer than the file", with([](TBmpFile& s) {
             s.BitsPerPixel = 4, s.ColorCount = 16, s.Colors = Colours(3), s.Pixels.clear();
         }),
         readError, ErrorKind::Read},
        {"no colour table where the count says 256",
         with([](TBmpFile& s) { s.Colors.clear(), s.Pixels.clear(); }), readError, ErrorKind::Read},
    };
}

TEST(BmpReader, BrokenFilesThrowTheReadersErrors) {
    for (const TBrokenCase& c : BrokenFiles()) {
        SCOPED_TRACE(c.Name);
        try {
            TBmpReader reader(c.File);
            ADD_FAILURE() << "no error";
        } catch (const TError& error) {
            EXPECT_STREQ(error.what(), c.Message);
            EXPECT_EQ(error.Kind(), c.Kind);
        }
    }
}

TEST(BmpReader, HeaderSizeNearFourGibibytesIsAShortFileNotAWrapAround) {
    TBmpFile bmp;
    bmp.Colors = Colours(256);
    bmp.Pixels = {0};
    std::vector<std::uint8_t> file = BuildBmp(bmp);
    PatchU32(file, 14, 0xFFFFFFFF);
    EXPECT_THROW(TBmpReader{file}, TError);
    PatchU32(file, 14, 0xFFFFFFF2); // 14 + this wraps to 0 in 32 bits
    try {
        TBmpReader reader(file);
        ADD_FAILURE() << "no error";
    } catch (const TError& error) {
        EXPECT_STREQ(error.what(), "Stream read error");
    }
}

} // namespace
