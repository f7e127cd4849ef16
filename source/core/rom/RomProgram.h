#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The console program of source/rom, assembled at build time: its bank (LoROM bank 0, seen at
// $8000-$FFFF) and where in it the converter writes the parameters. Only there when the build found
// ca65 and ld65 (RomProgramAvailable in RomImage.h says).

inline constexpr std::size_t RomBankSize = 0x8000;

// File offsets in the bank, named as the assembler's labels are.
struct TRomProgramLabels {
    std::size_t rom_last_heading;
    std::size_t rom_start_heading;
    std::size_t rom_start_x;
    std::size_t rom_start_y;
    std::size_t rom_m7sel;
    std::size_t rom_wrap;
    std::size_t rom_table_size;
    std::size_t rom_vram_bank;
    std::size_t rom_tm_table;
    std::size_t rom_palette;
    std::size_t heading_bank;
    std::size_t heading_addr;
    std::size_t heading_vofs;
    std::size_t heading_dx;
    std::size_t heading_dy;
};

extern const std::array<std::uint8_t, RomBankSize> RomProgramBank;
extern const TRomProgramLabels RomProgramLabels;
