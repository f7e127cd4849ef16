#include "UConsole.h"

#include "ConsoleBackend.h"
#include "Error.h"

#include <cstdint>
#include <limits>
#include <string_view>

namespace {

struct TConsoleState {
    bool Open = false;
    // The error and input handles are fetched with the output handle but nothing uses them.
    TConsoleHandle StdError = 0;
    TConsoleHandle StdInput = 0;
    TConsoleHandle StdOutput = 0;
    TConsoleWindow Window = 0;
    std::uint16_t Attr = 0;
    std::uint16_t Columns = 0;
    std::uint16_t Rows = 0;
};

TConsoleState State;
TConsoleBackend* InstalledBackend = nullptr;

constexpr std::uint32_t OutputCodePage = 437;
constexpr std::uint32_t FindWindowWaitMs = 40;

TConsoleBackend& Backend() {
    return InstalledBackend != nullptr ? *InstalledBackend : SystemConsoleBackend();
}

// A failed system call ends the operation at once with the place of the check, so that a report
// from a user's machine says which call failed.
void CheckAt(bool ok, const char* path, int line) {
    if (ok) return;
    std::string_view file = path;
    if (const auto slash = file.find_last_of("/\\"); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    throw TError(ErrorKind::Assertion,
                 "Assertion failure (" + std::string(file) + ", line " + std::to_string(line) + ")");
}

// A macro rather than std::source_location, which not every compiler we build with (clang 14) has.
#define CONSOLE_CHECK(ok) CheckAt((ok), __FILE__, __LINE__)

// The console window is found by its title, made unique for a moment from the clock and the process.
TConsoleWindow FindConsoleWindow() {
    const std::uint32_t ticks = Backend().TickCount();
    const std::uint32_t pid = Backend().ProcessId();
    const std::string temporaryTitle = std::to_string(ticks) + " " + std::to_string(pid);
    CONSOLE_CHECK(Backend().SetTitle(temporaryTitle));
    Backend().Sleep(FindWindowWaitMs); // the title reaches the window asynchronously
    const TConsoleWindow window = Backend().FindWindow(temporaryTitle);
    CONSOLE_CHECK(window != 0);
    return window;
}

} // namespace

bool OpenConsole(const std::string& title) {
    if (State.Open) {
        CONSOLE_CHECK(Backend().SetTitle(title));
        SetConsoleCursorVisible(true);
        SetDefaultColors();
        ClearConsole();
        return true;
    }

    if (!Backend().AllocConsole()) return false;
    // From here on the console exists, so even a failure below leaves it for CloseConsole to release.
    State.Open = true;
    State.Attr = DefaultForeground | (DefaultBackground << 4);
    State.Window = FindConsoleWindow();
    CONSOLE_CHECK(Backend().SetTitle(title));
    CONSOLE_CHECK(Backend().SetOutputCodePage(OutputCodePage));
    State.StdError = Backend().GetStdHandle(TStdStream::Error);
    CONSOLE_CHECK(State.StdError != InvalidConsoleHandle);
    State.StdInput = Backend().GetStdHandle(TStdStream::Input);
    CONSOLE_CHECK(State.StdInput != InvalidConsoleHandle);
    State.StdOutput = Backend().GetStdHandle(TStdStream::Output);
    CONSOLE_CHECK(State.StdOutput != InvalidConsoleHandle);
    CONSOLE_CHECK(Backend().MakeTopmost(State.Window));
    CONSOLE_CHECK(Backend().RemoveCloseFromWindowMenu(State.Window));
    CONSOLE_CHECK(Backend().InstallControlHandler(&ConsoleBreakHandler));
    const TConsoleSize largest = Backend().LargestWindowSize(State.StdOutput);
    CONSOLE_CHECK(largest.Columns != 0 && largest.Rows != 0);
    State.Columns = largest.Columns;
    State.Rows = largest.Rows;
    SetDefaultColors();
    ClearConsole();
    return true;
}

bool CloseConsole() {
    if (!State.Open) return false;
    if (!Backend().FreeConsole()) return false;
    State.Open = false;
    return true;
}

void ClearConsole() {
    if (!State.Open) return;
    // Counted in 32 bits: 65535 x 65535 cells does not fit an int.
    const std::uint32_t cells = std::uint32_t{State.Columns} * std::uint32_t{State.Rows};
    CONSOLE_CHECK(Backend().FillCharacter(State.StdOutput, U' ', cells, TConsoleCell{0, 0}));
    ConsoleGotoXY(1, 1);
}

void ConsoleGotoXY(std::uint16_t column, std::uint16_t row) {
    if (!State.Open) return;
    const int x = int{column} - 1;
    const int y = int{row} - 1;
    constexpr int cellMax = std::numeric_limits<std::int16_t>::max();
    if (x > cellMax || y > cellMax) throw TError(ErrorKind::Range, "Range check error");
    // 0 becomes -1, which the system refuses as outside the screen.
    // An assertion names the line of its check, so the check stays on one line.
    // clang-format off
    CONSOLE_CHECK(Backend().SetCursorPosition(State.StdOutput, TConsoleCell{std::int16_t(x), std::int16_t(y)}));
    // clang-format on
}

void SetConsoleForeground(std::uint8_t color) {
    if (!State.Open) return;
    State.Attr = std::uint16_t((State.Attr & 0xFFF0u) | (color & 0x0Fu));
    CONSOLE_CHECK(Backend().SetTextAttribute(State.StdOutput, State.Attr));
}

void SetConsoleBackground(std::uint8_t color) {
    if (!State.Open) return;
    State.Attr = std::uint16_t((State.Attr & 0xFF0Fu) | ((color & 0x0Fu) << 4));
    CONSOLE_CHECK(Backend().SetTextAttribute(State.StdOutput, State.Attr));
}

void SetConsoleCursorVisible(bool visible) {
    if (!State.Open) return;
    TConsoleCursorInfo info;
    CONSOLE_CHECK(Backend().GetCursorInfo(State.StdOutput, info));
    info.Visible = visible;
    CONSOLE_CHECK(Backend().SetCursorInfo(State.StdOutput, info));
}

void SetDefaultColors() {
    SetConsoleForeground(DefaultForeground);
    SetConsoleBackground(DefaultBackground);
}

bool ConsoleBreakHandler(std::uint32_t event) {
    constexpr std::uint32_t ctrlC = 0, ctrlBreak = 1, close = 2;
    return event == ctrlC || event == ctrlBreak || event == close;
}

std::string ConsoleTitleForProcess() {
    return "tarnwick PID#" + std::to_string(Backend().ProcessId()) + " - console";
}

void SetConsoleBackend(TConsoleBackend* backend) {
    InstalledBackend = backend;
    State = TConsoleState{};
}

bool ConsoleOpen() {
    return State.Open;
}
std::uint16_t ConsoleAttr() {
    return State.Attr;
}
std::uint16_t ConsoleColumns() {
    return State.Columns;
}
std::uint16_t ConsoleRows() {
    return State.Rows;
}
