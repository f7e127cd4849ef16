#pragma once

#include "FileIO.h"
#include "RomImage.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The ca65 project from which `make` (GNU make with Debian's cc65) rebuilds a ROM of BuildEngineRom
// byte for byte: the engine and the flight as their source files (the very files the converter's
// program is assembled from), map.inc with the map's values, palette and header, the map's two LZ4
// blocks (tilemap.lz4, tiles.lz4), the linker configuration of the ROM's 32 KiB banks, a Makefile
// and the script that cuts the image to its size and writes the header's checksum.
struct TProjectFile {
    std::string Name; // a plain file name, no folder
    std::vector<std::uint8_t> Bytes;
};

// romName: the ROM's file name, which the Makefile makes (characters that make or the shell would
// take apart become "_"; an empty name becomes "game.sfc"). Throws TError when the ROM is not laid
// out as the project describes it (a program change the project does not follow), or when
// RomProgramAvailable() is false.
std::vector<TProjectFile> EngineProjectFiles(const TRom& rom, std::string_view romName);

// The name the Makefile gives the ROM, as EngineProjectFiles makes it.
std::string ProjectRomName(std::string_view romName);

// The project's files as outputs in folder dir, for ReplaceFilesTogether with the ROM's own, which
// goes to romPath ("-": standard output, the Makefile's ROM is then game.sfc). Throws TError
// "Cannot create file "%s". ..." when romPath names one of the project's files.
std::vector<TFileReplacement> EngineProjectOutputs(const TRom& rom, const std::string& romPath,
                                                   const std::string& dir);
