#include "HalftonePalette.h"

#include <array>

namespace {

constexpr TColorEntry Rgb(int red, int green, int blue) {
    return TColorEntry{static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green),
                       static_cast<std::uint8_t>(red), 0};
}

// The VGA colours that the cube (channel levels 0, 51, 102, 153, 204, 255) does not already hold.
constexpr std::array<TColorEntry, 8> WindowsVgaExtras{
    Rgb(128, 0, 0),   Rgb(0, 128, 0),   Rgb(128, 128, 0),   Rgb(0, 0, 128),
    Rgb(128, 0, 128), Rgb(0, 128, 128), Rgb(128, 128, 128), Rgb(192, 192, 192),
};
constexpr std::array<TColorEntry, 14> BiosVgaExtras{
    Rgb(0, 0, 170),    Rgb(0, 170, 0),     Rgb(0, 170, 170),  Rgb(170, 0, 0),    Rgb(170, 0, 170),
    Rgb(170, 85, 0),   Rgb(170, 170, 170), Rgb(85, 85, 85),   Rgb(85, 85, 255),  Rgb(85, 255, 85),
    Rgb(85, 255, 255), Rgb(255, 85, 85),   Rgb(255, 85, 255), Rgb(255, 255, 85),
};
constexpr int CubeLevels = 6;
constexpr int CubeSize = CubeLevels * CubeLevels * CubeLevels;
constexpr int GreyCount = 256 - CubeSize - int{WindowsVgaExtras.size()} - int{BiosVgaExtras.size()};
static_assert(GreyCount == 18);

constexpr TPalette BuildHalftonePalette() {
    TPalette palette{};
    int n = 0;
    for (int red = 0; red < CubeLevels; ++red)
        for (int green = 0; green < CubeLevels; ++green)
            for (int blue = 0; blue < CubeLevels; ++blue)
                palette[n++] = Rgb(red * 51, green * 51, blue * 51);
    for (TColorEntry colour : WindowsVgaExtras)
        palette[n++] = colour;
    for (TColorEntry colour : BiosVgaExtras)
        palette[n++] = colour;
    // Greys evenly spaced between black and white; none of these levels is a multiple of 51 or
    // one of the VGA greys (85, 128, 170, 192), so none repeats an entry above.
    for (int k = 1; k <= GreyCount; ++k) {
        const int level = (255 * k + (GreyCount + 1) / 2) / (GreyCount + 1);
        palette[n++] = Rgb(level, level, level);
    }
    return palette;
}

constexpr TPalette Halftone = BuildHalftonePalette();

int Square(int value) {
    return value * value;
}

} // namespace

const TPalette& HalftonePalette() {
    return Halftone;
}

std::uint8_t NearestColorIndex(std::span<const TColorEntry> table, TColorEntry colour) {
    std::size_t best = 0;
    int bestDistance = -1;
    for (std::size_t i = 0; i < table.size() && i < 256; ++i) {
        const int distance = Square(table[i].Red - colour.Red) + Square(table[i].Green - colour.Green) +
                             Square(table[i].Blue - colour.Blue);
        // Strictly smaller: the first of equally near entries stays.
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return static_cast<std::uint8_t>(best);
}
