// The engine's ROM: the map as two LZ4 blocks after the program, each where the layout puts it,
// each decoding with liblz4 to exactly its plane, in the smallest power-of-two image that holds
// them, with a valid header.

#include "BmpBuilder.h"
#include "EngineProgram.h"
#include "Error.h"
#include "RomImage.h"
#include "UMode7Data.h"

#include <algorithm>
#include <bit>
#include <gtest/gtest.h>
#include <iostream>
#include <lz4.h>
#include <random>

namespace {

constexpr std::size_t KiB = 1024;
// In LoROM, one bank shows 32 KiB of the file in the upper half of its 64 KiB address space, so
// layouts are counted in these units.
constexpr std::size_t Bank = 32 * KiB;
// The header's file offset, seen by the console at $00FFC0. A block in bank 0 may end exactly here
// but not go past it.
constexpr std::size_t HeaderStart = 0x7FC0;

// Inputs are the file offset where the program ends and the two block sizes in bytes. Expected
// lists the tilemap's offset, the tiles' offset and the image size, in that order.
struct TLayoutCase {
    const char* Name;
    std::size_t ProgramEnd, TilemapBytes, TilesBytes;
    TEngineBlockLayout Expected;
};

class EngineLayout : public testing::TestWithParam<TLayoutCase> {};

TEST_P(EngineLayout, PutsEachBlockWhereItFirstFits) {
    const TLayoutCase& c = GetParam();
    const TEngineBlockLayout layout = EngineBlockLayout(c.ProgramEnd, c.TilemapBytes, c.TilesBytes);
    EXPECT_EQ(layout.Tilemap, c.Expected.Tilemap);
    EXPECT_EQ(layout.Tiles, c.Expected.Tiles);
    EXPECT_EQ(layout.Size, c.Expected.Size);
}

// The limits are tried from both sides. From HeaderStart - 100, blocks of 60 and 40 bytes end
// exactly at the header; with 41 the tiles move to bank 1. A 24,000-byte tilemap from 0x2600
// (9,728) would end at 33,728, past the header at 32,704, so it moves while the smaller tiles
// block still takes 0x2600. Two blocks of 0x4000 fill bank 1; one byte more crosses its end, which
// is allowed, and the size doubles to four banks to stay a power of two.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineLayout,
    testing::Values(
        TLayoutCase{"both_in_bank0", 0x2600, 2392, 3658, {0x2600, 0x2600 + 2392, Bank}},
        TLayoutCase{"bank0_full_to_the_header",
                    HeaderStart - 100,
                    60,
                    40,
                    {HeaderStart - 100, HeaderStart - 40, Bank}},
        TLayoutCase{
            "one_byte_over_goes_to_bank1", HeaderStart - 100, 60, 41, {HeaderStart - 100, Bank, 2 * Bank}},
        TLayoutCase{"tilemap_too_large_tiles_stay", 0x2600, 24000, 3000, {Bank, 0x2600, 2 * Bank}},
        TLayoutCase{"bank1_filled_exactly", 0x7000, 0x4000, 0x4000, {Bank, Bank + 0x4000, 2 * Bank}},
        TLayoutCase{"across_bank1s_end", 0x7000, 0x4000, 0x4001, {Bank, Bank + 0x4000, 4 * Bank}},
        TLayoutCase{"both_unpacked_beyond_bank0", 0x7F00, 16448, 16448, {Bank, Bank + 16448, 4 * Bank}}),
    [](const testing::TestParamInfo<TLayoutCase>& info) { return info.param.Name; });

// Blocks of 10 bytes would fit in bank 1, so it is the program's own end, one byte into the
// header, that causes the error.
TEST(EngineLayout, RefusesAProgramThatReachesTheHeader) {
    EXPECT_THROW(EngineBlockLayout(HeaderStart + 1, 10, 10), TError);
}

// The offset's 32 KiB bank is added to $80 and the rest of it to $8000. So 3 * Bank + 5 gives bank
// $83, address $8005.
TEST(EngineRomAddress, IsTheFastBankAndAddressOfAnOffset) {
    EXPECT_EQ(EngineRomAddress(0x2600), 0x80A600u);
    EXPECT_EQ(EngineRomAddress(Bank - 1), 0x80FFFFu);
    EXPECT_EQ(EngineRomAddress(Bank), 0x818000u);
    EXPECT_EQ(EngineRomAddress(3 * Bank + 5), 0x838005u);
}

// The maps: the sample, an all-zero map, a picture of more distinct cells than tiles, and 16,384
// distinct cells of noise tiles, which neither block packs.
TMode7Data Sample() {
    // The makers return a value, so they use EXPECT: GoogleTest's ASSERT macros return without one
    // and need a void function.
    TMode7Data data;
    EXPECT_EQ(data.ImportPicture(TARNWICK_SAMPLES_DIR "/track.bmp"), TLoadResult::Done);
    return data;
}

TMode7Data AllZero() {
    TMode7Data data;
    data.Tilemap.fill(0);
    data.Tiles.fill(0);
    return data;
}

// 512 by 384 pixels make 64 by 48, or 3,072, cells of 8 by 8. Pixels are taken modulo 16 to stay
// within the 16 colours pushed. The fixed seed gives the same picture in each run, and the
// TileCount check confirms that it really has more distinct cells than there are slots.
TMode7Data Overflowing() {
    TBmpFile bmp;
    bmp.Width = 512;
    bmp.Height = 384;
    for (int i = 0; i < 16; ++i)
        bmp.Colors.push_back(
            BmpColor(static_cast<std::uint8_t>(16 * i), 40, static_cast<std::uint8_t>(255 - 16 * i)));
    std::mt19937 random(5);
    bmp.Pixels.resize(512 * 384);
    for (std::uint8_t& pixel : bmp.Pixels)
        pixel = static_cast<std::uint8_t>(random() % 16);
    TMode7Data data;
    EXPECT_EQ(data.ImportPictureFromBytes(BuildBmp(bmp)), TLoadResult::Done);
    EXPECT_GT(data.TileCount, TMode7Data::TileSlots);
    return data;
}

// The generator yields 32-bit values, so the shift by 24 keeps the top byte, 0 to 255. The tilemap
// is filled first; swapping the loops would change both planes.
TMode7Data Noise() {
    TMode7Data data;
    std::mt19937 random(16384);
    for (std::uint8_t& cell : data.Tilemap)
        cell = static_cast<std::uint8_t>(random() >> 24);
    for (std::uint8_t& pixel : data.Tiles)
        pixel = static_cast<std::uint8_t>(random() >> 24);
    return data;
}

// Make is a function pointer so that the map is built inside the running test, where a failed
// expectation in a maker counts against that case.
struct TMapCase {
    const char* Name;
    TMode7Data (*Make)();
    std::size_t MaxSize; // what room the program leaves in bank 0 decides the rest
};

class EngineRomMap : public testing::TestWithParam<TMapCase> {};

// Reads three bytes, lowest first: 00 A6 80 gives 0x80A600. The at() calls throw if a label points
// outside the image.
std::uint32_t Address(const std::vector<std::uint8_t>& rom, std::size_t at) {
    return static_cast<std::uint32_t>(rom.at(at) | rom.at(at + 1) << 8 | rom.at(at + 2) << 16);
}

// The file offset that a fast-bank address of the flight reads.
std::size_t Offset(std::uint32_t address) {
    EXPECT_GE(address & 0xFFFF, 0x8000u);
    EXPECT_EQ(address >> 23, 1u) << "bank $80 on";
    return ((address >> 16) & 0x7F) * Bank + (address & 0x7FFF);
}

TEST_P(EngineRomMap, HoldsBothPlanesAsBlocksInTheSmallestImage) {
    if (!RomProgramAvailable()) GTEST_SKIP() << RomProgramMissingText;
    const TMapCase& c = GetParam();
    const TMode7Data data = c.Make();
    TEngineRomOptions options;
    options.Title = "map test";
    const TRom rom = BuildEngineRom(data, options);
    const std::vector<std::uint8_t>& bytes = rom.Bytes;
    EXPECT_LE(bytes.size(), c.MaxSize);
    std::cout << c.Name << ": blocks of " << rom.TilemapBlock << " and " << rom.TilesBlock
              << " bytes, ROM of " << bytes.size() / KiB << " KiB\n";

    struct TBlock {
        std::size_t At, Size;
        std::span<const std::uint8_t> Plane;
    };
    // The places come from the addresses stored in the finished image, not from EngineBlockLayout,
    // so this also checks that the program was given the right pointers.
    const TBlock blocks[] = {
        {Offset(Address(bytes, EngineProgramLabels.fly_map_block)), rom.TilemapBlock, data.Tilemap},
        {Offset(Address(bytes, EngineProgramLabels.fly_tiles_block)), rom.TilesBlock, data.Tiles}};
    std::size_t end = 0;
    for (const TBlock& block : blocks) {
        // After the program, and in bank 0 before the header.
        EXPECT_TRUE(block.At >= Bank ||
                    (block.At >= EngineProgramLabels.fly_blocks && block.At + block.Size <= HeaderStart));
        // Fatal on failure, since the decoder below reads this range directly from the buffer.
        ASSERT_LE(block.At + block.Size, bytes.size());
        // The spare byte exposes a block that decodes to too much: one byte extra returns the
        // plane's size plus one, and more than that returns a negative error. With an exact buffer
        // both would look alike.
        std::vector<char> plane(block.Plane.size() + 1);
        const int decoded =
            LZ4_decompress_safe(reinterpret_cast<const char*>(bytes.data() + block.At), plane.data(),
                                static_cast<int>(block.Size), static_cast<int>(plane.size()));
        ASSERT_EQ(decoded, static_cast<int>(block.Plane.size()));
        EXPECT_TRUE(std::equal(block.Plane.begin(), block.Plane.end(),
                               reinterpret_cast<const std::uint8_t*>(plane.data())));
        end = std::max(end, block.At + block.Size);
    }
    // Either order is valid, as the tiles can stay in bank 0 when the tilemap has moved to bank 1.
    EXPECT_TRUE(blocks[0].At + blocks[0].Size <= blocks[1].At ||
                blocks[1].At + blocks[1].Size <= blocks[0].At);
    // A power of two of 32 KiB or more, and none below holds the last block.
    EXPECT_TRUE(std::has_single_bit(bytes.size()) && bytes.size() >= Bank);
    // If the last block ended within the lower half, an image of half the size would have done. At
    // 128 KiB, for example, the end must lie beyond 64 KiB.
    if (bytes.size() > Bank) {
        EXPECT_GT(end, bytes.size() / 2);
    }

    // The sum includes the checksum fields themselves. That works because a 16-bit word and its
    // complement add up to 510 as bytes, whatever the word is.
    unsigned sum = 0;
    for (const std::uint8_t byte : bytes)
        sum += byte;
    EXPECT_EQ(bytes[RomHeader::Checksum] | bytes[RomHeader::Checksum + 1] << 8,
              static_cast<int>(sum & 0xFFFF));
    EXPECT_EQ(bytes[RomHeader::Complement] | bytes[RomHeader::Complement + 1] << 8,
              static_cast<int>((sum & 0xFFFF) ^ 0xFFFF));
    EXPECT_EQ(KiB << bytes[RomHeader::RomSize], bytes.size());
    EXPECT_EQ(bytes[RomHeader::MapMode], 0x30); // LoROM at the fast speed
}

INSTANTIATE_TEST_SUITE_P(Maps, EngineRomMap,
                         testing::Values(TMapCase{"sample", Sample, 32 * KiB},
                                         TMapCase{"all_zero", AllZero, 32 * KiB},
                                         TMapCase{"overflowing_picture", Overflowing, 64 * KiB},
                                         TMapCase{"noise_16384_cells", Noise, 128 * KiB}),
                         [](const testing::TestParamInfo<TMapCase>& info) { return info.param.Name; });

} // namespace
