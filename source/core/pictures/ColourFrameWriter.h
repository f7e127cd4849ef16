#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A frame of the console's own 15-bit colours (red in bits 0-4, green 5-9, blue 10-14), rows top
// first, as a true-colour file: a 24-bit BMP, or an RGB PNG when the name ends in ".png". Each
// channel c is written as c * 8 + c / 4, as the indexed pictures write their colour tables.
std::vector<std::uint8_t> EncodeColourFrame(const std::string& path, int width, int height,
                                            std::span<const std::uint16_t> colours);
