#pragma once

#include "SourceText.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One data file a command wrote, as an include file names it.
struct TIncludedBinary {
    std::string Kind; // the symbol's ending: "vram", "tilemap", "palette"
    std::string Path; // where the command wrote it
    std::uint64_t Size = 0;
    // For an LZ4 block ("map_lz4", "tiles_lz4"): the size of the plane it decodes to. A block gets a
    // segment (WLA-DX: section) of its own, <SYMBOL>_MAP_LZ4, which fits a 32 KiB LoROM bank.
    std::uint64_t DecompressedSize = 0;
};

// The language an include file's name asks for: ".inc" or ".s" ca65, ".asm" WLA-DX, ".h" C (in any
// case); nothing for another ending.
std::optional<TSourceLanguage> IncludeLanguage(const std::string& path);

// How the include file at includePath reaches a binary: its path relative to the include file's
// folder, with "/" between the parts.
std::string PathFromInclude(const std::string& includePath, const std::string& binaryPath);

// Whether an include file can name the binary by this path: the assemblers take no escapes in their
// strings, so a path with a double quote, a backslash or a control character is left out.
bool IsIncludableName(const std::string& path);

// The include file's text: per binary a label with ".incbin" (assemblers) or an extern declaration
// (C, whose bytes the game's build links in), a size constant for each (and a block's decompressed
// size), and the tile count. Symbols
// begin with SourceSymbol(includePath); C gets a header guard. Throws TError of kind FileCreate for a
// binary whose path from the include file is not IsIncludableName.
std::string IncludeFileText(const std::string& includePath, TSourceLanguage language,
                            std::span<const TIncludedBinary> binaries, int tileCount);

// Writes IncludeFileText in the language of the file's name, all or nothing. Throws TError of kind
// FileCreate for a name whose ending names no language.
void WriteIncludeFile(const std::string& includePath, std::span<const TIncludedBinary> binaries,
                      int tileCount);
