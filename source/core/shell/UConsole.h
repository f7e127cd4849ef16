#pragma once

#include <cstdint>
#include <string>

class TConsoleBackend;

// The optional diagnostic console: a text screen of the program's own beside the main window.
// Every operation but OpenConsole does nothing while no console is open. A failed system call
// raises TError(ErrorKind::Assertion, "Assertion failure (UConsole.cpp, line N)"); only
// CloseConsole reports failure by its result, and OpenConsole by false when no console can be made.

inline constexpr std::uint8_t DefaultForeground = 7;
inline constexpr std::uint8_t DefaultBackground = 0;

// Makes the console (or, when one is open, retitles and resets it). True when one is open afterwards.
bool OpenConsole(const std::string& title);
// Releases the console; true when it was released.
bool CloseConsole();

void ClearConsole();
// Counts from 1: column 1, row 1 is the top-left cell. Values above 32768 raise "Range check error".
void ConsoleGotoXY(std::uint16_t column, std::uint16_t row);
// Colour numbers 0 to 15 (bit 0 blue, 1 green, 2 red, 3 intensity); higher bits are ignored.
void SetConsoleForeground(std::uint8_t color);
void SetConsoleBackground(std::uint8_t color);
void SetConsoleCursorVisible(bool visible);
void SetDefaultColors();

// The control handler OpenConsole installs: Ctrl+C (0), Ctrl+Break (1) and close (2) are handled.
bool ConsoleBreakHandler(std::uint32_t event);

// "tarnwick PID#" + the process identifier in decimal + " - console".
std::string ConsoleTitleForProcess();

// Installs the backend the console runs on (nullptr: the system's) and returns the module to its
// start state, since handles from one backend mean nothing to another.
void SetConsoleBackend(TConsoleBackend* backend);

// The module state, read-only.
bool ConsoleOpen();
std::uint16_t ConsoleAttr();
std::uint16_t ConsoleColumns();
std::uint16_t ConsoleRows();
