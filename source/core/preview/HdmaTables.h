#pragma once

#include "Mode7Renderer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The console's matrix registers in the order the tables come: M7A, M7B, M7C, M7D.
inline constexpr std::int16_t TMode7Registers::*MatrixRegisters[] = {
    &TMode7Registers::A, &TMode7Registers::B, &TMode7Registers::C, &TMode7Registers::D};

// An HDMA line-count header: bit 7 asks for a new value on every line of the block (repeat), bits 0
// to 6 count the lines. Blocks are kept to 127 lines so that no header needs the count of 0.
namespace HdmaHeader {
inline constexpr std::uint8_t End = 0x00;
inline constexpr std::uint8_t Repeat = 0x80;
inline constexpr int MaxLines = 127;
} // namespace HdmaHeader

// How many lines at the top are hidden (the sky): those a table skips with one written value.
int HiddenTopLines(const TMode7Lines& lines);

// The table one HDMA channel in transfer mode 2 (one register written twice, low byte first) reads
// for register `reg`: the hidden top lines as non-repeat blocks (the value of the block's first
// line, written once and held), then every other line in repeat blocks, then the closing 0.
std::vector<std::uint8_t> EncodeHdmaTable(const TMode7Lines& lines, std::int16_t TMode7Registers::*reg);

// The size in bytes of each of the four tables when `hidden` top lines are skipped.
std::size_t HdmaTableSize(int hidden);

// The main screen designation (TM) per line, as a game hides the layer above the horizon and keeps
// sprites on: $10 on the hidden lines, $11 below.
namespace TmValue {
inline constexpr std::uint8_t LayerHidden = 0x10;
inline constexpr std::uint8_t LayerShown = 0x11;
} // namespace TmValue

// The table an HDMA channel in transfer mode 0 (one register written once) reads for TM: the
// `hidden` top lines and then the rest as non-repeat blocks of at most 127 lines, then the closing 0.
std::vector<std::uint8_t> EncodeTmTable(int hidden);

// The four tables one after another (M7A at 0, M7B at HdmaTableSize, M7C and M7D after it).
std::vector<std::uint8_t> EncodeHdmaMatrix(const TMode7Lines& lines);
