#include "Mode7Formats.h"
#include "UMode7Data.h"

#include <array>
#include <gtest/gtest.h>
#include <numeric>

namespace {

TColorEntry Rgb(int red, int green, int blue, int reserved = 0) {
    return {static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(red),
            static_cast<std::uint8_t>(reserved)};
}

struct TWordCase {
    const char* Name;
    std::uint16_t Word;
    int Red, Green, Blue;
};

TEST(DecodeColor, TakesFiveBitsPerChannelTimesEightAndIgnoresBit15) {
    const TWordCase cases[] = {
        {"all set", 0xFFFF, 248, 248, 248},      {"bit 15 clear", 0x7FFF, 248, 248, 248},
        {"bit 15 and red", 0x801F, 248, 0, 0},   {"zero", 0x0000, 0, 0, 0},
        {"green only", 0x03E0, 0, 248, 0},       {"blue only", 0x7C00, 0, 0, 248},
        {"lowest bit of each", 0x0421, 8, 8, 8}, {"only bit 15", 0x8000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TColorEntry color = Rgb(1, 2, 3, 77);
        DecodeColor(c.Word, color);
        EXPECT_EQ(color, Rgb(c.Red, c.Green, c.Blue, 77)); // reserved byte kept
    }
}

TEST(EncodeColor, DropsTheLowThreeBitsAndLeavesBit15Clear) {
    EXPECT_EQ(EncodeColor(Rgb(255, 255, 255)), 0x7FFF);
    EXPECT_EQ(EncodeColor(Rgb(7, 7, 7)), 0x0000);
    EXPECT_EQ(EncodeColor(Rgb(8, 0, 0)), 0x0001);
    EXPECT_EQ(EncodeColor(Rgb(0, 8, 0)), 0x0020);
    EXPECT_EQ(EncodeColor(Rgb(0, 0, 8)), 0x0400);
    EXPECT_EQ(EncodeColor(Rgb(0, 0, 240)), 0x7800);
    EXPECT_EQ(EncodeColor(Rgb(240, 240, 0)), 0x03DE);
    EXPECT_EQ(EncodeColor(Rgb(0, 0, 0, 255)), 0x0000); // reserved byte is not a channel
}

TEST(EncodePalette, WritesLittleEndianWordsInEntryOrder) {
    const std::vector<std::uint8_t> bytes = EncodePalette(TMode7Data::DefaultPalette());
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x78);
    EXPECT_EQ(bytes[2 * 16], 0x02); // red 16, blue 224: 28 << 10 | 2
    EXPECT_EQ(bytes[2 * 16 + 1], 0x70);
    EXPECT_EQ(bytes[510], 0xDE);
    EXPECT_EQ(bytes[511], 0x03);
}

TEST(EncodePalette, ReadBackGivesTheSameFileWithBit15Cleared) {
    std::vector<std::uint8_t> file(512);
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<std::uint8_t>(i * 151 + 13);
    TPalette palette{};
    DecodePalette(std::span(file).first<512>(), palette);
    const std::vector<std::uint8_t> again = EncodePalette(palette);
    for (std::size_t i = 0; i < file.size(); ++i) {
        std::uint8_t expected = i % 2 == 1 ? file[i] & 0x7F : file[i];
        ASSERT_EQ(again[i], expected) << "byte " << i;
    }
}

TEST(EncodePalette, EveryChannelValueKeepsItsTopFiveBits) {
    for (int v = 0; v < 256; ++v) {
        TPalette palette{};
        palette[0] = Rgb(v, 255 - v, v ^ 0x5A);
        TPalette back{};
        auto bytes = EncodePalette(palette);
        DecodePalette(std::span(bytes).first<512>(), back);
        EXPECT_EQ(back[0], Rgb(v & 0xF8, (255 - v) & 0xF8, (v ^ 0x5A) & 0xF8)) << v;
    }
}

TEST(EncodeVRAM, PutsMapBytesAtEvenAndTileBytesAtOddAddresses) {
    std::array<std::uint8_t, 16384> tilemap{};
    std::array<std::uint8_t, 16384> tiles{};
    for (std::size_t n = 0; n < tilemap.size(); ++n) {
        tilemap[n] = static_cast<std::uint8_t>(n * 3 + 1);
        tiles[n] = static_cast<std::uint8_t>(n * 5 + 2);
    }
    const std::vector<std::uint8_t> image = EncodeVRAM(tilemap, tiles);
    ASSERT_EQ(image.size(), 65536u);
    for (std::size_t n = 0; n < 16384; ++n) {
        ASSERT_EQ(image[2 * n], tilemap[n]) << n;
        ASSERT_EQ(image[2 * n + 1], tiles[n]) << n;
    }
    for (std::size_t i = 32768; i < image.size(); ++i)
        ASSERT_EQ(image[i], 0) << i;
}

TEST(DecodeVRAM, InvertsTheEncodingOverTheFirstHalf) {
    std::vector<std::uint8_t> image(32768);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 97 + (i >> 9));
    std::array<std::uint8_t, 16384> tilemap{};
    std::array<std::uint8_t, 16384> tiles{};
    DecodeVRAM(std::span(image).first<32768>(), tilemap, tiles);
    EXPECT_EQ(tilemap[1], image[2]);
    EXPECT_EQ(tiles[1], image[3]);
    const std::vector<std::uint8_t> again = EncodeVRAM(tilemap, tiles);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), again.begin()));
}

} // namespace

TEST(ConsoleColor, ShowsEachFiveBitChannelAsTimesEightPlusAQuarter) {
    struct TCase {
        const char* Name;
        TColorEntry In;
        TColorEntry Shown;
    };
    const TCase cases[] = {
        {"white reaches 255", Rgb(255, 255, 255, 9), Rgb(255, 255, 255, 9)},
        {"below the first step is black", Rgb(7, 7, 7), Rgb(0, 0, 0)},
        {"first step", Rgb(8, 8, 8), Rgb(8, 8, 8)},
        {"channels apart", Rgb(255, 128, 16), Rgb(255, 132, 16)},
        {"c = 4 adds one", Rgb(32, 0, 39), Rgb(33, 0, 33)},
        {"c = 30", Rgb(240, 247, 0), Rgb(247, 247, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ConsoleColor(c.In), c.Shown);
    }
}

TEST(ConsoleColors, EntriesTheConsoleCannotTellApartComeOutEqual) {
    TPalette palette{};
    palette[0] = Rgb(0, 0, 0);
    palette[1] = Rgb(7, 7, 7);
    palette[2] = Rgb(200, 100, 50);
    palette[3] = Rgb(203, 103, 55);
    palette[4] = Rgb(208, 100, 50);
    const TPalette shown = ConsoleColors(palette);
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(shown[2], shown[3]);
    EXPECT_NE(shown[2], shown[4]);
    for (std::size_t i = 0; i < palette.size(); ++i)
        EXPECT_EQ(EncodeColor(shown[i]), EncodeColor(palette[i])) << "entry " << i;
}
