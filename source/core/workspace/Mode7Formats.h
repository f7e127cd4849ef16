#pragma once

#include "IndexedPicture.h"

#include <cstdint>
#include <span>
#include <vector>

// The byte layouts of the three Mode 7 data files, as pure functions over memory. The file
// operations of TMode7Data only add the size check and the disk.

// Tilemap and tile bank sizes: 128 x 128 tile numbers, 256 tiles of 64 colour indices.
inline constexpr std::size_t Mode7TableBytes = 16384;
// The part of a VRAM image that holds workspace data: one word per tilemap byte.
inline constexpr std::size_t VRAMDataBytes = 2 * Mode7TableBytes;

using TTableView = std::span<const std::uint8_t, Mode7TableBytes>;
using TTableSpan = std::span<std::uint8_t, Mode7TableBytes>;

// A 65,536-byte VRAM image: word n holds tilemap byte n low and tile byte n high, the way the
// console's video memory interleaves Mode 7 map and character data. The upper 32 KiB are zero.
std::vector<std::uint8_t> EncodeVRAM(TTableView tilemap, TTableView tiles);
// The inverse over the first 32,768 bytes of an image; the rest carries no workspace data.
void DecodeVRAM(std::span<const std::uint8_t, VRAMDataBytes> image, TTableSpan tilemap, TTableSpan tiles);

// One colour as the console stores it: bits 0-4 red, 5-9 green, 10-14 blue, bit 15 clear.
std::uint16_t EncodeColor(const TColorEntry& color);
// Sets red, green and blue from a stored colour (bit 15 ignored); the reserved byte is kept.
void DecodeColor(std::uint16_t word, TColorEntry& color);

// The colour the console puts on the screen for a stored colour: each 5-bit channel c becomes
// c * 8 + c / 4, so that 31 is full white (255) and 0 is black. The reserved byte is kept.
TColorEntry ConsoleColor(const TColorEntry& color);
// Every entry as ConsoleColor shows it: entries the console cannot tell apart come out equal.
TPalette ConsoleColors(const TPalette& palette);

// 512 bytes: the 256 colours as little-endian words.
std::vector<std::uint8_t> EncodePalette(const TPalette& palette);
void DecodePalette(std::span<const std::uint8_t, 512> bytes, TPalette& palette);
