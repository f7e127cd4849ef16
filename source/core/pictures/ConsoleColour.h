#pragma once

#include <array>
#include <cstdint>

// The console's colour rule, in one place for the fit, the data formats and the picture writers:
// five bits per channel, level c shown as c*8 + c/4 in eight bits, so that 31 is full white.
// Fitting snaps to the nearest shown level rather than cutting the low bits, which would darken
// every picture.
namespace ConsoleColour {

constexpr int Shown(int level) {
    return level * 8 + level / 4;
}

// The nearest level for an eight-bit channel value; of two equally near levels, the lower.
constexpr int Level(int value) {
    int best = 0;
    for (int level = 1; level < 32; ++level) {
        const int distance = Shown(level) > value ? Shown(level) - value : value - Shown(level);
        const int bestDistance = Shown(best) > value ? Shown(best) - value : value - Shown(best);
        if (distance < bestDistance) best = level;
    }
    return best;
}

// Level() for every eight-bit value.
inline const std::array<std::uint8_t, 256>& Levels() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> levels{};
        for (int v = 0; v < 256; ++v)
            levels[v] = static_cast<std::uint8_t>(Level(v));
        return levels;
    }();
    return table;
}

// The eight-bit value the console shows for an eight-bit channel value.
inline std::uint8_t Snap(int value) {
    return static_cast<std::uint8_t>(Shown(Levels()[value]));
}

// Fifteen-bit key of a colour as the console would hold it: red in the low bits, as in the palette file.
inline std::uint16_t Key(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const auto& levels = Levels();
    return static_cast<std::uint16_t>(levels[red] | levels[green] << 5 | levels[blue] << 10);
}

} // namespace ConsoleColour
