#pragma once

#include <string>
#include <vector>

// The settings file of a program: its path with the extension replaced by ".ini", or with ".ini"
// appended when its file name has no extension. Folders are left alone, dots and all.
std::string SettingsFileNameFor(const std::string& programPath);

// Whether message boxes can reach a user: a real display, not the offscreen or minimal platform.
bool HasDisplay();

// Shows a fatal start-up or shutdown report: always on standard error, and in the "Application
// Error" box where there is a display.
void ShowFatalReport(const std::string& text);

// What the program answers before any window: --help and --version (the text on standard output,
// exit code 0), an option it does not know (a short message on standard error, exit code 2), in
// the order given, up to a "--". ExitCode is -1 when the window is to start; every other parameter
// is the command line's.
struct TEarlyAnswer {
    std::string Out;
    std::string Err;
    int ExitCode = -1;
};
TEarlyAnswer AnswerWithoutWindow(const std::vector<std::string>& parameters);

// Why the window cannot be shown at all, as a line for standard error: X11 chosen (or no platform
// named) and no display to reach. Empty when the platform may work.
std::string NoDisplayProblem();
