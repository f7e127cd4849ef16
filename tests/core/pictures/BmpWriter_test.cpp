#include "BmpWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// 5 x 3: rows need 3 bytes of padding, and no two rows are alike, so order and padding show.
TIndexedPicture SmallPicture() {
    TIndexedPicture picture;
    picture.SetSize(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            picture.Row(y)[x] = static_cast<std::uint8_t>(10 * y + x + 1);
    for (int i = 0; i < 256; ++i)
        picture.ColorTable[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                 static_cast<std::uint8_t>(i ^ 0x55), 0xAA};
    return picture;
}

TEST(EncodeBmp8, WritesTheHeadersOfAnUncompressed8BitPicture) {
    const std::vector<std::uint8_t> bmp = EncodeBmp8(SmallPicture());
    const std::size_t offset = 14 + 40 + 1024;
    ASSERT_EQ(bmp.size(), offset + 3 * 8);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(U32(bmp, 2), bmp.size());
    EXPECT_EQ(U32(bmp, 6), 0u);
    EXPECT_EQ(U32(bmp, 10), offset);
    EXPECT_EQ(U32(bmp, 14), 40u);
    EXPECT_EQ(U32(bmp, 18), 5u);
    EXPECT_EQ(U32(bmp, 22), 3u);
    EXPECT_EQ(U16(bmp, 26), 1);
    EXPECT_EQ(U16(bmp, 28), 8);
    EXPECT_EQ(U32(bmp, 30), 0u);
    EXPECT_EQ(U32(bmp, 34), 3u * 8);
    EXPECT_EQ(U32(bmp, 46), 256u);
}

TEST(EncodeBmp8, ColourTableIsBlueGreenRedWithReservedZero) {
    const TIndexedPicture picture = SmallPicture();
    const std::vector<std::uint8_t> bmp = EncodeBmp8(picture);
    for (int i = 0; i < 256; ++i) {
        const std::size_t at = 54 + 4 * static_cast<std::size_t>(i);
        ASSERT_EQ(bmp[at], picture.ColorTable[i].Blue) << i;
        ASSERT_EQ(bmp[at + 1], picture.ColorTable[i].Green) << i;
        ASSERT_EQ(bmp[at + 2], picture.ColorTable[i].Red) << i;
        ASSERT_EQ(bmp[at + 3], 0) << i;
    }
}

TEST(EncodeBmp8, StoresRowsBottomFirstPaddedWithZeros) {
    const std::vector<std::uint8_t> bmp = EncodeBmp8(SmallPicture());
    const std::vector<std::uint8_t> pixels(bmp.begin() + 1078, bmp.end());
    const std::vector<std::uint8_t> expected = {
        21, 22, 23, 24, 25, 0, 0, 0, // bottom row first
        11, 12, 13, 14, 15, 0, 0, 0, //
        1,  2,  3,  4,  5,  0, 0, 0,
    };
    EXPECT_EQ(pixels, expected);
}

TEST(EncodeBmp8, AFullMapNeedsNoPaddingAndKeepsEveryPixel) {
    TIndexedPicture map;
    map.SetSize(1024, 1024);
    for (std::size_t i = 0; i < map.ByteCount(); ++i)
        map.Data()[i] = static_cast<std::uint8_t>(i * 7 + (i >> 10));
    const std::vector<std::uint8_t> bmp = EncodeBmp8(map);
    ASSERT_EQ(bmp.size(), 1078u + 1024 * 1024);
    for (int y = 0; y < 1024; ++y)
        ASSERT_TRUE(std::equal(map.Row(y), map.Row(y) + 1024, bmp.begin() + 1078 + (1023 - y) * 1024)) << y;
}

TEST(WriteBmpFile, WritesTheEncodedBytes) {
    TTempDir dir;
    const TIndexedPicture picture = SmallPicture();
    WriteBmpFile(dir.Path("p.bmp"), picture);
    EXPECT_EQ(dir.Read("p.bmp"), EncodeBmp8(picture));
}

} // namespace
