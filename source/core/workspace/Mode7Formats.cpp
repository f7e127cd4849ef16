/*
 * Converts the tilemap, tiles and palette between their in-memory form and the bytes the console
 * uses. Each direction works on the caller's memory alone and keeps no state. All colour
 * conversions rest on EncodeColor and DecodeColor, so the bit layout is set in those two places.
 */
#include "Mode7Formats.h"

#include "ConsoleColour.h"

std::vector<std::uint8_t> EncodeVRAM(TTableView tilemap, TTableView tiles) {
    std::vector<std::uint8_t> image(2 * VRAMDataBytes, 0);
    for (std::size_t n = 0; n < Mode7TableBytes; ++n) {
        image[2 * n] = tilemap[n];
        image[2 * n + 1] = tiles[n];
    }
    return image;
}

void DecodeVRAM(std::span<const std::uint8_t, VRAMDataBytes> image, TTableSpan tilemap, TTableSpan tiles) {
    for (std::size_t n = 0; n < Mode7TableBytes; ++n) {
        tilemap[n] = image[2 * n];
        tiles[n] = image[2 * n + 1];
    }
}

// 8-bit channels keep their top five bits; reading back gives multiples of 8 (0 to 248).
std::uint16_t EncodeColor(const TColorEntry& color) {
    // Red 255, green 128, blue 8 become 31, 16 and 1, which pack to 0x061F.
    return static_cast<std::uint16_t>((color.Blue >> 3) << 10 | (color.Green >> 3) << 5 | (color.Red >> 3));
}

void DecodeColor(std::uint16_t word, TColorEntry& color) {
    color.Red = static_cast<std::uint8_t>((word & 31) * 8);
    color.Green = static_cast<std::uint8_t>((word >> 5 & 31) * 8);
    color.Blue = static_cast<std::uint8_t>((word >> 10 & 31) * 8);
}

TColorEntry ConsoleColor(const TColorEntry& color) {
    // Going through the stored word drops the low three bits first, so 248 and 255 both become 31
    // and show alike.
    const std::uint16_t word = EncodeColor(color);
    const auto shown = [](unsigned c) { return static_cast<std::uint8_t>(ConsoleColour::Shown(int(c))); };
    // Starts as a copy so that the reserved byte survives.
    TColorEntry result = color;
    result.Red = shown(word & 31u);
    result.Green = shown(word >> 5 & 31u);
    result.Blue = shown(word >> 10 & 31u);
    return result;
}

TPalette ConsoleColors(const TPalette& palette) {
    TPalette shown;
    for (std::size_t i = 0; i < palette.size(); ++i)
        shown[i] = ConsoleColor(palette[i]);
    return shown;
}

std::vector<std::uint8_t> EncodePalette(const TPalette& palette) {
    std::vector<std::uint8_t> bytes(2 * palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) {
        std::uint16_t word = EncodeColor(palette[i]);
        // Low byte first, written out by shifts so that the result does not depend on the host's
        // byte order.
        bytes[2 * i] = static_cast<std::uint8_t>(word & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    return bytes;
}

void DecodePalette(std::span<const std::uint8_t, 512> bytes, TPalette& palette) {
    for (std::size_t i = 0; i < palette.size(); ++i)
        DecodeColor(static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8), palette[i]);
}
