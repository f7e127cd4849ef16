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

// What "--help" or "--version" among the program's parameters asks for (the first of the two
// wins): the text to print before ending without a window. Empty when neither is there; every other
// parameter is the command line's.
std::string InformationRequested(const std::vector<std::string>& parameters);
