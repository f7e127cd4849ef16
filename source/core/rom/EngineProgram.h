#pragma once

#include "RomProgram.h"

// The flight on the camera engine (source/rom/fly.s and engine.s), assembled at build time into
// LoROM bank 0, and the file offsets of what the converter fills in and of the engine's tables.
struct TEngineProgramLabels {
    std::size_t fly_start_x;
    std::size_t fly_start_y;
    std::size_t fly_start_height;
    std::size_t fly_start_angle;
    std::size_t fly_start_horizon;
    std::size_t fly_turn_step;
    std::size_t fly_m7sel;
    std::size_t fly_wrap;
    std::size_t fly_map_block;
    std::size_t fly_tiles_block;
    std::size_t fly_palette;
    std::size_t fly_blocks; // the first byte after the program
    std::size_t engine_sine;
    std::size_t engine_entry;
};

extern const std::array<std::uint8_t, RomBankSize> EngineProgramBank;
extern const TEngineProgramLabels EngineProgramLabels;
