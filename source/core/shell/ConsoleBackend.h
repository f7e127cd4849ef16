#pragma once

#include <cstdint>
#include <string>

// The system services the diagnostic console is built on, one call each, so that the console's state
// machine can run on a terminal, or on a recorder in tests. Every call reports success or failure;
// the console decides what a failure means.

// What the console works on: a handle to its screen. -1 is "invalid" (a failed fetch); 0 is an
// empty handle, which a fetch may return without failing.
using TConsoleHandle = std::intptr_t;
inline constexpr TConsoleHandle InvalidConsoleHandle = -1;

// The console's own window; 0 is "none found".
using TConsoleWindow = std::uintptr_t;

enum class TStdStream { Error, Input, Output };

// A cell of the screen buffer, counted from 0 at the top-left. Signed, so that a position left of
// or above the screen reaches the backend and is refused there.
struct TConsoleCell {
    std::int16_t Column = 0;
    std::int16_t Row = 0;
};

struct TConsoleSize {
    std::uint16_t Columns = 0;
    std::uint16_t Rows = 0;
};

struct TConsoleCursorInfo {
    std::uint32_t Size = 25; // percent of the cell the cursor fills, 1 to 100
    bool Visible = true;
};

// Called for Ctrl+C (0), Ctrl+Break (1) and the close request (2); true means "handled", and the
// default action (ending the process) does not run. May be called on another thread or from a
// signal handler, so it must touch no state.
using TConsoleControlHandler = bool (*)(std::uint32_t event);

class TConsoleBackend {
  public:
    virtual ~TConsoleBackend() = default;

    // Gives the process a console; fails when it has one already or none can be made.
    virtual bool AllocConsole() = 0;
    // Releases the console; afterwards its handles mean nothing.
    virtual bool FreeConsole() = 0;

    virtual bool SetTitle(const std::string& title) = 0;
    virtual bool SetOutputCodePage(std::uint32_t codePage) = 0;
    virtual TConsoleHandle GetStdHandle(TStdStream stream) = 0;

    // Milliseconds since some fixed start, wrapping at 2^32; the process identifier; a wait.
    virtual std::uint32_t TickCount() = 0;
    virtual std::uint32_t ProcessId() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;

    // The top-level window whose title is exactly title, or 0.
    virtual TConsoleWindow FindWindow(const std::string& title) = 0;
    virtual bool MakeTopmost(TConsoleWindow window) = 0;
    virtual bool RemoveCloseFromWindowMenu(TConsoleWindow window) = 0;
    virtual bool InstallControlHandler(TConsoleControlHandler handler) = 0;

    // The largest window the screen allows; zero columns or rows means failure.
    virtual TConsoleSize LargestWindowSize(TConsoleHandle output) = 0;
    // Writes character into count cells from start on, row after row, stopping at the end of the
    // screen buffer. The cursor does not move.
    virtual bool FillCharacter(TConsoleHandle output, char32_t character, std::uint32_t count,
                               TConsoleCell start) = 0;
    // Fails for a cell outside the screen buffer.
    virtual bool SetCursorPosition(TConsoleHandle output, TConsoleCell cell) = 0;
    // Bits 0 to 3 the text colour, 4 to 7 the background: blue 1, green 2, red 4, intensity 8.
    virtual bool SetTextAttribute(TConsoleHandle output, std::uint16_t attribute) = 0;
    virtual bool GetCursorInfo(TConsoleHandle output, TConsoleCursorInfo& info) = 0;
    virtual bool SetCursorInfo(TConsoleHandle output, const TConsoleCursorInfo& info) = 0;
};

// The backend of this platform: the process's controlling terminal. One per process.
TConsoleBackend& SystemConsoleBackend();
