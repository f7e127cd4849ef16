/*
 * Builds a complete picture file in memory; the path only selects the format and nothing is
 * written to disk. EncodeColourFrame checks the colour count first, since the encoding loops index
 * without checks of their own. Both formats widen colours through Channels, so they hold the same
 * shades.
 */
#include "ColourFrameWriter.h"

#include "ConsoleColour.h"
#include "Error.h"
#include "PngWriter.h"

#include <array>

namespace {

// Red, green and blue of one 15-bit colour, 8 bits each.
std::array<std::uint8_t, 3> Channels(std::uint16_t colour) {
    // Bit 15 is masked off. For example, 0x7C10 has levels 16, 0 and 31 and gives 132, 0, 255.
    return {static_cast<std::uint8_t>(ConsoleColour::Shown(colour & 31)),
            static_cast<std::uint8_t>(ConsoleColour::Shown((colour >> 5) & 31)),
            static_cast<std::uint8_t>(ConsoleColour::Shown((colour >> 10) & 31))};
}

// Stores the low size bytes of value, lowest first as BMP requires; the caller guarantees room.
void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> EncodeBmp24(int width, int height, std::span<const std::uint16_t> colours) {
    constexpr std::size_t Headers = 14 + 40;
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    // Rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes, so stride is 12.
    const std::size_t stride = (3 * w + 3) / 4 * 4;
    // The zero fill also supplies the row padding and the header fields not set below, including
    // compression 0 (uncompressed).
    std::vector<std::uint8_t> bytes(Headers + stride * h, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put(bytes, 2, static_cast<std::uint32_t>(bytes.size()), 4);
    Put(bytes, 10, Headers, 4);
    Put(bytes, 14, 40, 4);
    Put(bytes, 18, static_cast<std::uint32_t>(width), 4);
    Put(bytes, 22, static_cast<std::uint32_t>(height), 4); // positive: rows stored bottom first
    Put(bytes, 26, 1, 2);                                  // planes
    Put(bytes, 28, 24, 2);                                 // bits per pixel
    Put(bytes, 34, static_cast<std::uint32_t>(stride * h), 4);
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* row = bytes.data() + Headers + (h - 1 - y) * stride;
        for (std::size_t x = 0; x < w; ++x) {
            const auto [red, green, blue] = Channels(colours[y * w + x]);
            row[3 * x] = blue;
            row[3 * x + 1] = green;
            row[3 * x + 2] = red;
        }
    }
    return bytes;
}

} // namespace

std::vector<std::uint8_t> EncodeColourFrame(const std::string& path, int width, int height,
                                            std::span<const std::uint16_t> colours) {
    // Negative sides are refused before the casts, which would turn them into huge sizes.
    if (width < 0 || height < 0 ||
        colours.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw TError(ErrorKind::Range, "a colour frame needs one colour for every pixel");
    if (!IsPngFileName(path)) return EncodeBmp24(width, height, colours);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(3 * colours.size());
    for (const std::uint16_t colour : colours)
        for (const std::uint8_t channel : Channels(colour))
            rgb.push_back(channel);
    return EncodePngRgb(width, height, rgb);
}
