#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Control sequences of xterm-compatible terminals, which is what the diagnostic console speaks on a
// terminal. Pure functions, so that the mapping can be checked without a terminal.

// DECSC and DECRC (ESC 7, ESC 8): position and colours.
inline constexpr std::string_view SaveCursorSequence = "\0337";
inline constexpr std::string_view RestoreCursorSequence = "\0338";
inline constexpr std::string_view ResetAttributesSequence = "\x1b[0m";
// The title stack, so that the terminal gets its own title back when the console is released.
// Terminals without the stack ignore these.
inline constexpr std::string_view PushTitleSequence = "\x1b[22;0t";
inline constexpr std::string_view PopTitleSequence = "\x1b[23;0t";

// OSC 0 (icon name and window title). Control characters, C0 and C1 alike, are dropped: one of
// them in a title would end the sequence early and let the rest act on the terminal.
std::string TitleSequence(std::string_view title);

// SGR for a console attribute: bits 0 to 3 the text colour, 4 to 7 the background, each colour
// with bit 0 blue, 1 green, 2 red, 3 intensity. Higher bits are ignored.
std::string AttributeSequence(std::uint16_t attribute);

// CUP, from a 0-based column and row.
std::string CursorPositionSequence(int column, int row);

// ECH: blanks count cells from the cursor on, within its row, without moving the cursor.
std::string EraseCharactersSequence(std::uint32_t count);

// DECTCEM.
std::string CursorVisibleSequence(bool visible);
