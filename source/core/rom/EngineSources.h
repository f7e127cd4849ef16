#pragma once

#include <span>
#include <string_view>

// The source files of the flight on the camera engine (source/rom), embedded at build time from the
// same files that the embedded program is assembled from. Only there when the build found ca65 and
// ld65 (RomProgramAvailable in RomImage.h says).
struct TEngineSourceFile {
    std::string_view Name; // "fly.s"
    std::span<const unsigned char> Bytes;
};

std::span<const TEngineSourceFile> EngineSourceFiles();
// The modules ld65 links, in order ("fly" for fly.s), and the linker configuration's file name.
std::span<const std::string_view> EngineModules();
std::string_view EngineLinkerConfig();
