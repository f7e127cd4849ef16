#pragma once

#include "Mode7Camera.h"
#include "Mode7Renderer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TMode7Data;

// A cartridge image that flies over the workspace's map on the console: the program of source/rom,
// the first 32 KiB of the VRAM image, the palette and one set of HDMA matrix tables per heading, in
// a LoROM layout of 32 KiB banks with a valid internal header.
struct TRomOptions {
    TMode7Camera Camera; // where the flight starts; the heading nearest Camera.Angle
    TScreenOver Over = TScreenOver::Wrap;
    int Headings = 64; // 1 to MaxHeadings, a full turn
    std::string Title; // made into the header's title by RomTitle
};

struct TRom {
    std::vector<std::uint8_t> Bytes;
    int StartHeading = 0;   // the heading the flight starts at
    int SaturatedLines = 0; // lines of all headings whose matrix was held at the 16-bit limit
    // The engine's flight: where the map's two LZ4 blocks lie (file offsets) and their sizes.
    std::size_t TilemapBlockAt = 0, TilemapBlock = 0;
    std::size_t TilesBlockAt = 0, TilesBlock = 0;
};

// Where the running program keeps its camera in work RAM (bank $7E), for tests and debuggers.
namespace RomRam {
inline constexpr std::size_t Heading = 0x0100; // heading index, one byte
inline constexpr std::size_t X = 0x0101;       // 1/256 map pixels, signed 32-bit little-endian
inline constexpr std::size_t Y = 0x0105;
} // namespace RomRam

// How far from the map's origin the camera may stand: the console's 13-bit centre and scroll
// registers hold whole positions from -2048 to 2047 with room for the scroll offsets.
inline constexpr double RomPositionLimit = 2048.0;

// The header's fixed places (LoROM: the header is the last 64 bytes of bank 0 before the vectors).
namespace RomHeader {
inline constexpr std::size_t Title = 0x7FC0;
inline constexpr std::size_t TitleLength = 21;
inline constexpr std::size_t MapMode = 0x7FD5;
inline constexpr std::size_t CartridgeType = 0x7FD6;
inline constexpr std::size_t RomSize = 0x7FD7; // log2 of the size in KiB
inline constexpr std::size_t RamSize = 0x7FD8;
inline constexpr std::size_t Region = 0x7FD9;
inline constexpr std::size_t Complement = 0x7FDC;
inline constexpr std::size_t Checksum = 0x7FDE;
} // namespace RomHeader

// The flight on the camera engine: no heading tables, the camera rounded to the engine's steps
// (EngineCameraNear), a full turn in TurnSeconds with a turn button held.
struct TEngineRomOptions {
    TMode7Camera Camera;
    TScreenOver Over = TScreenOver::Wrap;
    double TurnSeconds = 4.0; // MinTurnSeconds to MaxTurnSeconds
    std::string Title;
};
inline constexpr double MinTurnSeconds = 0.1;
inline constexpr double MaxTurnSeconds = 1000.0;

// The heading change per frame (65536 a turn, 60 frames a second), at least 1.
int EngineTurnStep(double seconds);

// Whether this build holds the console program (it needs ca65 and ld65 at build time).
bool RomProgramAvailable();
inline constexpr std::string_view RomProgramMissingText =
    "this build has no console program: ca65 and ld65 (Debian package cc65) were not found when it "
    "was built";

// The header's 21-byte title: letters in capitals, other printable ASCII kept, every other
// character (a UTF-8 sequence counts as one) as "_", cut at 21 and padded with spaces.
std::string RomTitle(std::string_view text);

// The heading of `headings` nearest `angle` degrees (any angle, turning either way).
int NearestHeading(double angle, int headings);

// The sum of all bytes and its complement, as the header holds them.
std::uint16_t RomChecksum(const std::vector<std::uint8_t>& rom);

// Fills the internal header of a LoROM image (its size a power of two, 32 KiB or more): the title
// as RomTitle makes it, LoROM, ROM only, the size, NTSC, and last the checksum of all the bytes as
// they stand, so that the vectors and data must be in place first. fastRom marks the map mode of a
// program that runs from banks $80 on at the fast speed.
void WriteRomHeader(std::vector<std::uint8_t>& rom, const std::string& title, bool fastRom = false);

// Builds the ROM. TError (kind Range) for a heading count outside 1 to MaxHeadings, a camera outside
// RomPositionLimit or one CameraLines refuses; TError when RomProgramAvailable() is false.
TRom BuildRom(const TMode7Data& data, const TRomOptions& options);

// Where the engine's ROM holds the map's two LZ4 blocks (file offsets) and how large it is, as
// source/rom/fly.cfg describes it: each block, the tilemap's first, goes whole into bank 0 between
// `programEnd` and the header when what is left there holds it, otherwise at the next free byte
// from bank 1 on, across banks' ends; the size is the smallest power of two of 32 KiB or more that
// holds both.
struct TEngineBlockLayout {
    std::size_t Tilemap = 0;
    std::size_t Tiles = 0;
    std::size_t Size = 0;
};
TEngineBlockLayout EngineBlockLayout(std::size_t programEnd, std::size_t tilemapBytes,
                                     std::size_t tilesBytes);

// The 24-bit address at which the running flight reads a file offset of a LoROM image (bank $80 on,
// the fast ROM speed).
std::uint32_t EngineRomAddress(std::size_t offset);

// Builds the ROM of the flight on the engine: the program in bank 0, the tilemap and the tile
// pixels as two LZ4 blocks laid out by EngineBlockLayout, 32 KiB or more. TError (kind Range) for a
// camera the engine cannot hold or a turn time out of range; TError when RomProgramAvailable() is
// false.
TRom BuildEngineRom(const TMode7Data& data, const TEngineRomOptions& options);
