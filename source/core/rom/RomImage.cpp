/*
 * Builds two kinds of LoROM image around a preassembled program bank: BuildRom adds precomputed
 * HDMA tables for a number of headings, while BuildEngineRom adds the map as LZ4 blocks for a
 * program that has a camera engine. Both work in the same order: fix the layout, allocate a
 * zero-filled image, copy the program, patch its parameters at label offsets, add the data and
 * write the header. The program must precede the patches, which it would overwrite, and the header
 * must come last, because its checksum covers the whole image. Without the embedded program both
 * builders throw, but the layout, title and checksum helpers still work.
 */
#include "RomImage.h"

#include "Error.h"
#include "HdmaFormats.h"
#include "HdmaTables.h"
#include "Lz4Block.h"
#include "Mode7Formats.h"
#include "UMode7Data.h"

#ifdef TARNWICK_ROM_PROGRAM
#include "EngineProgram.h"
#include "RomProgram.h"
#endif
#include "EngineCamera.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr std::size_t BankSize = 0x8000; // LoROM: each bank shows 32 KiB at $8000-$FFFF
constexpr std::size_t BankBase = 0x8000;
constexpr std::size_t MinimumRomSize = 128 * 1024;
constexpr std::size_t MinimumEngineRomSize = BankSize;
constexpr std::uint32_t FastBanks = 0x800000; // banks $80 on show the ROM at the fast speed
constexpr std::uint8_t VramBank = 1;          // the bank after the program's
constexpr std::uint8_t FirstTableBank = 2;

namespace HeaderValue {
constexpr std::uint8_t LoRomSlow = 0x20;
constexpr std::uint8_t LoRomFast = 0x30;
constexpr std::uint8_t RomOnly = 0x00;
constexpr std::uint8_t NorthAmerica = 0x01; // NTSC
} // namespace HeaderValue

// Little-endian, low byte first. An offset beyond the image throws through at() instead of growing
// the vector.
void PutWord(std::vector<std::uint8_t>& rom, std::size_t at, std::uint16_t value) {
    rom.at(at) = static_cast<std::uint8_t>(value & 0xFF);
    rom.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

// Splits the unsigned bit pattern, so negative positions need no special case: -256 is stored as
// 00 FF FF FF.
void PutLong(std::vector<std::uint8_t>& rom, std::size_t at, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    PutWord(rom, at, static_cast<std::uint16_t>(bits & 0xFFFF));
    PutWord(rom, at + 2, static_cast<std::uint16_t>(bits >> 16));
}

// A 24-bit address: the word, then the bank.
void PutAddress(std::vector<std::uint8_t>& rom, std::size_t at, std::uint32_t address) {
    PutWord(rom, at, static_cast<std::uint16_t>(address & 0xFFFF));
    rom.at(at + 2) = static_cast<std::uint8_t>(address >> 16);
}

void PutBytes(std::vector<std::uint8_t>& rom, std::size_t at, std::span<const std::uint8_t> bytes) {
    // The second test may subtract because the first has already ruled out an offset past the end;
    // adding at and the size instead could overflow.
    if (at > rom.size() || bytes.size() > rom.size() - at)
        throw TError(ErrorKind::Range, "ROM layout overflow");
    std::copy(bytes.begin(), bytes.end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
}

// The start position in 1/256 pixels, rounded down. With wrap the plane repeats every 1024 pixels, so
// the flight keeps its position within one copy of it, as the program does while it moves.
std::int32_t StartPosition(double pixels, TScreenOver over) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // limit also keeps the product with 256 well inside 32 bits.
    if (!(pixels >= -RomPositionLimit && pixels < RomPositionLimit))
        throw TError(ErrorKind::Range, "the camera must stand from -2048 to below 2048 on both axes");
    // floor and not a plain cast, which would round towards zero: -0.001 pixels becomes -1 here,
    // where a cast would give 0.
    auto fine = static_cast<std::int32_t>(std::floor(pixels * 256.0));
    // The mask is a modulo that also works below zero: one pixel left of the plane, -256, becomes
    // 261888, which is pixel 1023.
    if (over == TScreenOver::Wrap) fine &= 1024 * 256 - 1;
    return fine;
}

// One map pixel along heading k, in 1/256 pixels: 0 degrees towards the top of the map.
std::int16_t StepX(int k, int headings) {
    return static_cast<std::int16_t>(
        std::lround(256.0 * std::sin(HeadingAngle(k, headings) * std::numbers::pi / 180.0)));
}
// Negative because the map's Y grows downwards: an angle of 0 gives -256, one pixel up, while
// StepX gives 0 there.
std::int16_t StepY(int k, int headings) {
    return static_cast<std::int16_t>(
        std::lround(-256.0 * std::cos(HeadingAngle(k, headings) * std::numbers::pi / 180.0)));
}

// Rounds up to a power of two, which the size byte of the header can express, and never goes below
// 128 KiB: 5 banks are 160 KiB and become 256 KiB.
std::size_t RomSizeFor(std::size_t banks) {
    return std::max(MinimumRomSize, std::bit_ceil(banks * BankSize));
}

} // namespace

// Call it after the last change to the image, since a later write would make the checksum wrong.
// The image size must be a power of two of at least 1 KiB.
void WriteRomHeader(std::vector<std::uint8_t>& rom, const std::string& title, bool fastRom) {
    const std::string text = RomTitle(title);
    PutBytes(rom, RomHeader::Title,
             std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    rom.at(RomHeader::MapMode) = fastRom ? HeaderValue::LoRomFast : HeaderValue::LoRomSlow;
    rom.at(RomHeader::CartridgeType) = HeaderValue::RomOnly;
    // The size as a power of two in KiB: 131072 bytes are 128 KiB, so the byte is 7.
    rom.at(RomHeader::RomSize) = static_cast<std::uint8_t>(std::countr_zero(rom.size() / 1024));
    rom.at(RomHeader::RamSize) = 0;
    rom.at(RomHeader::Region) = HeaderValue::NorthAmerica;
    // The sum is taken with the checksum 0 and its complement $FFFF, whose bytes add up to what any
    // checksum and its complement add up to.
    PutWord(rom, RomHeader::Complement, 0xFFFF);
    PutWord(rom, RomHeader::Checksum, 0x0000);
    const std::uint16_t sum = RomChecksum(rom);
    PutWord(rom, RomHeader::Complement, static_cast<std::uint16_t>(~sum));
    PutWord(rom, RomHeader::Checksum, sum);
}

// Bytes $80 to $BF, the continuation bytes of UTF-8, add nothing, so an accented letter costs one
// "_" in all: "Café" becomes "CAF_" and then spaces.
std::string RomTitle(std::string_view text) {
    std::string title;
    for (std::size_t i = 0; i < text.size() && title.size() < RomHeader::TitleLength; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 'a' && c <= 'z')
            title += static_cast<char>(c - 'a' + 'A');
        else if (c >= 0x20 && c < 0x7F)
            title += static_cast<char>(c);
        else if (c < 0x80 || c >= 0xC0) // a control character, or the first byte of a UTF-8 sequence
            title += '_';
    }
    // The loop stops at the title length, so this only pads and never cuts.
    title.resize(RomHeader::TitleLength, ' ');
    return title;
}

int NearestHeading(double angle, int headings) {
    if (headings < 1 || headings > MaxHeadings || !std::isfinite(angle))
        throw TError(ErrorKind::Range, "headings must be from 1 to " + std::to_string(MaxHeadings));
    // Reducing the angle to one turn first keeps the rounded product small, however large the
    // angle is.
    const double turns = std::remainder(angle, 360.0) / 360.0; // -0.5 to 0.5
    const auto k = static_cast<int>(std::lround(turns * headings));
    // Brings a negative k back into 0 to headings - 1. With 8 headings, 270 degrees reduces to
    // -90, a quarter turn back, so k is -2 and the result is 6.
    return ((k % headings) + headings) % headings;
}

// Only the low 16 bits count, so even a wrap of the 32-bit sum would not change the result.
std::uint16_t RomChecksum(const std::vector<std::uint8_t>& rom) {
    unsigned sum = 0;
    for (const std::uint8_t byte : rom)
        sum += byte;
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

TEngineBlockLayout EngineBlockLayout(std::size_t programEnd, std::size_t tilemapBytes,
                                     std::size_t tilesBytes) {
    // Without this test, the room left in bank 0 below would wrap to a huge number and each block
    // would seem to fit.
    if (programEnd > RomHeader::Title) throw TError(ErrorKind::Range, "ROM layout overflow");
    std::size_t bank0 = programEnd, later = BankSize; // the next free byte of each
    // Puts a block into bank 0 if it fits before the header, otherwise at the next free byte from
    // bank 1 on; exchange returns the old position and moves it forward. With the program ending
    // at 0x6000, 8128 bytes are free: a tilemap of 9000 goes to 32768, while tiles of 3000 still
    // go to 24576.
    const auto place = [&](std::size_t bytes) {
        if (bytes <= RomHeader::Title - bank0) return std::exchange(bank0, bank0 + bytes);
        return std::exchange(later, later + bytes);
    };
    TEngineBlockLayout layout;
    layout.Tilemap = place(tilemapBytes);
    layout.Tiles = place(tilesBytes);
    // The free position from bank 1 on decides the size: 41768 rounds up to 65536. If both blocks
    // fit in bank 0 it is still 32768, and the ROM is a single bank.
    layout.Size = std::max(MinimumEngineRomSize, std::bit_ceil(later));
    return layout;
}

// Splits a file offset into a bank and an address in the bank's upper half: 41768 is byte 9000 of
// bank 1 and becomes $81A328.
std::uint32_t EngineRomAddress(std::size_t offset) {
    return FastBanks | static_cast<std::uint32_t>(offset / BankSize) << 16 |
           static_cast<std::uint32_t>(BankBase + offset % BankSize);
}

int EngineTurnStep(double seconds) {
    if (!(seconds >= MinTurnSeconds && seconds <= MaxTurnSeconds))
        throw TError(ErrorKind::Range, "the turn time must be from 0.1 to 1000 seconds");
    constexpr double FramesPerSecond = 60.0;
    // Angle units per frame, with 65536 to a turn: 10 seconds are 600 frames, so the step is 109.
    // The lower bound of 1 keeps a slow turn from rounding to no movement.
    return std::max(1, static_cast<int>(std::lround(65536.0 / (seconds * FramesPerSecond))));
}

#ifdef TARNWICK_ROM_PROGRAM

TRom BuildEngineRom(const TMode7Data& data, const TEngineRomOptions& options) {
    const TEngineCamera camera = EngineCameraNear(options.Camera);
    const int turnStep = EngineTurnStep(options.TurnSeconds);
    std::int32_t x = camera.X, y = camera.Y;
    if (options.Over == TScreenOver::Wrap) {
        x &= 1024 * 256 - 1; // as the flight keeps it while it moves
        y &= 1024 * 256 - 1;
    }
    // Compression comes before the layout because the packed sizes decide where the blocks go and
    // how large the image is.
    const std::vector<std::uint8_t> tilemap = CompressLz4Block(data.Tilemap);
    const std::vector<std::uint8_t> tiles = CompressLz4Block(data.Tiles);
    const TEngineProgramLabels& at = EngineProgramLabels;
    const TEngineBlockLayout layout = EngineBlockLayout(at.fly_blocks, tilemap.size(), tiles.size());
    TRom result;
    // These four fields are the record from which EngineProjectFiles later finds the blocks again,
    // so they must match what is written below.
    result.TilemapBlockAt = layout.Tilemap;
    result.TilemapBlock = tilemap.size();
    result.TilesBlockAt = layout.Tiles;
    result.TilesBlock = tiles.size();
    std::vector<std::uint8_t>& rom = result.Bytes;
    rom.assign(layout.Size, 0);
    PutBytes(rom, 0, EngineProgramBank);
    PutLong(rom, at.fly_start_x, x);
    PutLong(rom, at.fly_start_y, y);
    PutWord(rom, at.fly_start_height, static_cast<std::uint16_t>(camera.Height));
    PutWord(rom, at.fly_start_angle, camera.Angle);
    PutWord(rom, at.fly_start_horizon, static_cast<std::uint16_t>(camera.Horizon));
    PutWord(rom, at.fly_turn_step, static_cast<std::uint16_t>(turnStep));
    rom.at(at.fly_m7sel) = M7SelValue(options.Over);
    rom.at(at.fly_wrap) = options.Over == TScreenOver::Wrap ? 1 : 0;
    PutAddress(rom, at.fly_map_block, EngineRomAddress(layout.Tilemap));
    PutAddress(rom, at.fly_tiles_block, EngineRomAddress(layout.Tiles));
    PutBytes(rom, at.fly_palette, EncodePalette(data.Palette));
    PutBytes(rom, layout.Tilemap, tilemap);
    PutBytes(rom, layout.Tiles, tiles);
    // Marked as fast ROM, in keeping with EngineRomAddress, whose addresses lie in the fast banks.
    WriteRomHeader(rom, options.Title, true);
    return result;
}

bool RomProgramAvailable() {
    return true;
}

TRom BuildRom(const TMode7Data& data, const TRomOptions& options) {
    const int headings = options.Headings;
    const int start = NearestHeading(options.Camera.Angle, headings);
    // The tables of whole-pixel positions do not depend on the position; they are made at the start.
    TMode7Camera camera = options.Camera;
    // The exact start, with its fraction, goes into the program's parameters. The tables are
    // computed from the whole pixel alone: a start of 2700 is 10.55 pixels, and the camera used
    // for them stands at 10.
    const std::int32_t startX = StartPosition(camera.X, options.Over);
    const std::int32_t startY = StartPosition(camera.Y, options.Over);
    camera.X = std::floor(startX / 256.0);
    camera.Y = std::floor(startY / 256.0);
    TRom result;
    result.StartHeading = start;
    const THdmaSet set = HeadingSet(camera, headings, options.Over, result.SaturatedLines);

    // Read from the first heading and applied to all of them, so one table size and one TM table
    // serve the whole ROM.
    const int hidden = HiddenTopLines(set.Lines.front());
    const std::size_t tableSize = HdmaTableSize(hidden);
    // One table for each of the matrix registers A, B, C and D.
    const std::size_t setSize = 4 * tableSize;
    // Whole heading sets, none across a bank's end, since an HDMA channel's table address wraps
    // within its bank: the layout of the heading sets' binary, one LoROM bank per piece.
    static_assert(HeadingPieceBytes == BankSize);
    const std::vector<std::size_t> offsets = HeadingSetOffsets(setSize, static_cast<std::size_t>(headings));
    // Since no set crosses a bank's end, the bank in which the last set starts is also the last
    // bank needed.
    const std::size_t tableBanks = offsets.back() / BankSize + 1;
    std::vector<std::uint8_t>& rom = result.Bytes;
    rom.assign(RomSizeFor(FirstTableBank + tableBanks), 0);

    // Bank 0: the program and its parameters.
    PutBytes(rom, 0, RomProgramBank);
    const TRomProgramLabels& at = RomProgramLabels;
    rom.at(at.rom_last_heading) = static_cast<std::uint8_t>(headings - 1);
    rom.at(at.rom_start_heading) = static_cast<std::uint8_t>(start);
    PutLong(rom, at.rom_start_x, startX);
    PutLong(rom, at.rom_start_y, startY);
    rom.at(at.rom_m7sel) = M7SelValue(options.Over);
    rom.at(at.rom_wrap) = options.Over == TScreenOver::Wrap ? 1 : 0;
    PutWord(rom, at.rom_table_size, static_cast<std::uint16_t>(tableSize));
    rom.at(at.rom_vram_bank) = VramBank;
    const std::vector<std::uint8_t> tm = EncodeTmTable(hidden);
    // The space reserved for the TM table ends where the palette begins; a longer table would run
    // into it.
    if (tm.size() > at.rom_palette - at.rom_tm_table) throw TError(ErrorKind::Range, "TM table too long");
    PutBytes(rom, at.rom_tm_table, tm);
    PutBytes(rom, at.rom_palette, EncodePalette(data.Palette));

    // Bank 1: the half of the VRAM image that Mode 7 reads.
    const std::vector<std::uint8_t> vram = EncodeVRAM(data.Tilemap, data.Tiles);
    PutBytes(rom, VramBank * BankSize, std::span(vram).first(BankSize));

    // Banks 2 on: the heading sets.
    for (int k = 0; k < headings; ++k) {
        const auto index = static_cast<std::size_t>(k);
        // A set at offset 40000 lies in the second table bank: bank 3, byte 7232, so the program
        // is given the address $9C40. The address tables are parallel arrays indexed by heading,
        // with one byte per bank and two per word, hence 2 * index.
        const std::size_t bank = FirstTableBank + offsets[index] / BankSize;
        const std::size_t offset = offsets[index] % BankSize;
        PutBytes(rom, bank * BankSize + offset, EncodeHdmaMatrix(set.Lines[index]));
        rom.at(at.heading_bank + index) = static_cast<std::uint8_t>(bank);
        PutWord(rom, at.heading_addr + 2 * index, static_cast<std::uint16_t>(BankBase + offset));
        const TMode7Registers& r = set.Lines[index].front();
        // V is stored relative to the centre Y0, taken from the set's top line. A negative
        // difference is kept as its 16-bit pattern, as are the two steps below.
        PutWord(rom, at.heading_vofs + 2 * index, static_cast<std::uint16_t>(r.V - r.Y0));
        PutWord(rom, at.heading_dx + 2 * index, static_cast<std::uint16_t>(StepX(k, headings)));
        PutWord(rom, at.heading_dy + 2 * index, static_cast<std::uint16_t>(StepY(k, headings)));
    }

    WriteRomHeader(rom, options.Title);
    return result;
}

#else

// Lets callers ask before they build; the two builders below answer any call with the same error
// text.
bool RomProgramAvailable() {
    return false;
}

TRom BuildRom(const TMode7Data&, const TRomOptions&) {
    throw TError(ErrorKind::Range, std::string(RomProgramMissingText));
}

TRom BuildEngineRom(const TMode7Data&, const TEngineRomOptions&) {
    throw TError(ErrorKind::Range, std::string(RomProgramMissingText));
}

#endif
