#pragma once

#include "CliOptions.h"
#include "UMode7Data.h"

#include <string>

// What a picture output is written as: PNG for a name ending in .png, else an 8-bit BMP.
inline constexpr std::string_view PictureEndings[] = {".bmp", ".png"};
inline constexpr std::string_view BmpEnding[] = {".bmp"};

// A refusal ends a command like an error: its text (and the file's name) on standard error,
// exit code 1. Throws TError unless result is Done.
void RequireLoaded(TLoadResult result, const std::string& path);

// Loads the data files that arguments name into the workspace, in the order VRAM image,
// tilemap, palette, as "--vram", "--tilemap" and "--palette".
void LoadDataFiles(TMode7Data& data, const TArguments& arguments);

// Bad usage unless "--include" names a file whose ending gives its language (.inc, .s, .asm, .h).
// Checked before anything is written.
void CheckIncludeOption(const TArguments& arguments);

// Writes the include file that "--include" names, if given, for the data files written under
// "--vram", "--tilemap" and "--palette", with the workspace's tile count. For every command that
// writes those files (convert, fit).
void WriteIncludeOption(const TArguments& arguments, const TMode7Data& data);
