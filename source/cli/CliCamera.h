#pragma once

#include "CliOptions.h"
#include "Mode7Camera.h"

#include <algorithm>
#include <array>
#include <string_view>

inline constexpr std::string_view OverModes[] = {"wrap", "transparent", "tile0"};

// The camera options that preview and rom share, in the order their help lists them.
inline constexpr std::array<TOption, 7> CameraOptions = {{
    {"--x", "X", "where the camera stands on the 1024 x 1024 plane, in pixels (512)"},
    {"--y", "Y", "the same downwards from the top of the plane (512)"},
    {"--height", "H", "camera height above the ground, in pixels, above 0 (32)"},
    {"--angle", "DEG", "heading: 0 looks to the top of the map, 90 to its right (0)"},
    {"--horizon", "LINE", "screen line where the ground starts, 0 to 223 (48)"},
    {"--fov", "DEG", "field of view across the frame, between 0 and 180 (60)"},
    {"--over", "MODE", "outside the plane: wrap (the default), transparent or tile0", false, OverModes},
}};

// One table of options from several, for a command that takes the camera's among its own.
template <std::size_t... Sizes> constexpr auto JoinOptions(const std::array<TOption, Sizes>&... parts) {
    std::array<TOption, (Sizes + ...)> all{};
    auto at = all.begin();
    ((at = std::copy(parts.begin(), parts.end(), at)), ...);
    return all;
}

// A number of the command line, or fallback when the option was not given; anything else is bad usage.
double NumberOption(const TArguments& arguments, std::string_view name, double fallback);

// Keeps a value inside the range the command allows (open: both ends excluded), or reports bad usage.
double InRange(double value, std::string_view name, double low, double high, bool open);

// The camera the options describe; TUsageError for a value it cannot take.
TMode7Camera CameraFromArguments(const TArguments& arguments);

TScreenOver OverFromArguments(const TArguments& arguments);

// --headings N, 1 to MaxHeadings; fallback when it was not given.
int HeadingsFromArguments(const TArguments& arguments, int fallback);
