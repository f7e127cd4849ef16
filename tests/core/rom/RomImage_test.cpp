#include "Error.h"
#include "HdmaFormats.h"
#include "HdmaTables.h"
#include "RomImage.h"
#include "RomProgram.h"
#include "UMode7Data.h"

#include <gtest/gtest.h>

namespace {

std::uint16_t Word(const std::vector<std::uint8_t>& rom, std::size_t at) {
    return static_cast<std::uint16_t>(rom.at(at) | rom.at(at + 1) << 8);
}

struct TSizeCase {
    const char* Name;
    int Headings;
    int Horizon;
    std::size_t Size;
};

class RomSize : public testing::TestWithParam<TSizeCase> {};

// The header's checksum is the sum of every byte of the image, its complement the checksum's
// complement, and the size byte log2 of the size in KiB, for every size the heading count leads to.
TEST_P(RomSize, HeaderChecksumAndSizeAreRight) {
    if (!RomProgramAvailable()) GTEST_SKIP() << RomProgramMissingText;
    const TSizeCase& c = GetParam();
    TMode7Data data;
    data.Tilemap.fill(3);
    data.Tiles.fill(0x5A);
    TRomOptions options;
    options.Headings = c.Headings;
    options.Camera.Horizon = c.Horizon;
    options.Title = "size test";
    const TRom rom = BuildRom(data, options);
    ASSERT_EQ(rom.Bytes.size(), c.Size);

    unsigned sum = 0;
    for (const std::uint8_t byte : rom.Bytes)
        sum += byte;
    EXPECT_EQ(Word(rom.Bytes, RomHeader::Checksum), sum & 0xFFFF);
    EXPECT_EQ(Word(rom.Bytes, RomHeader::Complement), (sum & 0xFFFF) ^ 0xFFFF);
    EXPECT_EQ(1024u << rom.Bytes[RomHeader::RomSize], c.Size);
    EXPECT_EQ(rom.Bytes[RomHeader::MapMode], 0x20); // LoROM
    EXPECT_EQ(rom.Bytes[RomHeader::Region], 0x01);  // North America: NTSC
    EXPECT_EQ(std::string(rom.Bytes.begin() + RomHeader::Title, rom.Bytes.begin() + RomHeader::Title + 21),
              "SIZE TEST            ");
    EXPECT_GE(Word(rom.Bytes, 0x7FFC), 0x8000); // the reset vector points into the program

    // Each heading's four tables lie whole inside one bank, in order after the VRAM image's bank.
    const std::size_t tableSize = Word(rom.Bytes, RomProgramLabels.rom_table_size);
    EXPECT_EQ(tableSize, HdmaTableSize(c.Horizon));
    for (int k = 0; k < c.Headings; ++k) {
        const std::uint8_t bank = rom.Bytes[RomProgramLabels.heading_bank + k];
        const std::uint16_t address = Word(rom.Bytes, RomProgramLabels.heading_addr + 2 * k);
        ASSERT_GE(bank, 2);
        ASSERT_GE(address, 0x8000);
        ASSERT_LE(address + 4 * tableSize, 0x10000u) << "heading " << k;
        ASSERT_LE((bank + 1) * 0x8000u, rom.Bytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RomSize,
                         testing::Values(TSizeCase{"one_heading_128k", 1, 48, 128 * 1024},
                                         TSizeCase{"h64_256k", 64, 48, 256 * 1024},
                                         TSizeCase{"h200_512k", 200, 48, 512 * 1024},
                                         TSizeCase{"h256_no_sky_1m", 256, 0, 1024 * 1024}),
                         [](const testing::TestParamInfo<TSizeCase>& info) { return info.param.Name; });

TEST(RomImage, RefusesHeadingCountsAndPositionsItCannotHold) {
    if (!RomProgramAvailable()) GTEST_SKIP() << RomProgramMissingText;
    TMode7Data data;
    for (const int headings : {0, 257}) {
        TRomOptions options;
        options.Headings = headings;
        EXPECT_THROW(BuildRom(data, options), TError) << headings;
    }
    for (const double x : {-2048.5, 2048.0}) {
        TRomOptions options;
        options.Over = TScreenOver::Transparent;
        options.Camera.X = x;
        EXPECT_THROW(BuildRom(data, options), TError) << x;
    }
}

struct TTitleCase {
    const char* Text;
    const char* Title;
};

class RomTitles : public testing::TestWithParam<TTitleCase> {};

TEST_P(RomTitles, AreAsciiCapitalsPaddedTo21) {
    EXPECT_EQ(RomTitle(GetParam().Text), GetParam().Title);
}

INSTANTIATE_TEST_SUITE_P(Texts, RomTitles,
                         testing::Values(TTitleCase{"track", "TRACK                "},
                                         TTitleCase{"", "                     "},
                                         TTitleCase{"Über-map 2", "_BER-MAP 2           "},
                                         TTitleCase{"a\tb", "A_B                  "},
                                         TTitleCase{"twenty-two characters!", "TWENTY-TWO CHARACTERS"}));

struct THeadingCase {
    double Angle;
    int Headings;
    int Nearest;
};

class NearestHeadings : public testing::TestWithParam<THeadingCase> {};

TEST_P(NearestHeadings, TurnEitherWay) {
    EXPECT_EQ(NearestHeading(GetParam().Angle, GetParam().Headings), GetParam().Nearest);
}

INSTANTIATE_TEST_SUITE_P(Angles, NearestHeadings,
                         testing::Values(THeadingCase{0, 64, 0}, THeadingCase{100, 64, 18},
                                         THeadingCase{-45, 8, 7}, THeadingCase{359, 64, 0},
                                         THeadingCase{720 + 90, 4, 1}, THeadingCase{181, 2, 1},
                                         THeadingCase{42, 1, 0}));

struct TTmCase {
    int Hidden;
    std::vector<std::uint8_t> Table;
};

class TmTables : public testing::TestWithParam<TTmCase> {};

TEST_P(TmTables, HideTheLayerAboveTheHorizonAndKeepSprites) {
    EXPECT_EQ(EncodeTmTable(GetParam().Hidden), GetParam().Table);
}

INSTANTIATE_TEST_SUITE_P(Horizons, TmTables,
                         testing::Values(TTmCase{0, {127, 0x11, 97, 0x11, 0}},
                                         TTmCase{48, {48, 0x10, 127, 0x11, 49, 0x11, 0}},
                                         TTmCase{200, {127, 0x10, 73, 0x10, 24, 0x11, 0}},
                                         TTmCase{224, {127, 0x10, 97, 0x10, 0}}));

} // namespace
