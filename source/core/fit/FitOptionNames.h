#pragma once

#include "FitPicture.h"

#include <optional>
#include <string_view>

// The names of the fit's options as users type and read them: one list for the converter, its
// shell completion and the window.
namespace FitOptionNames {

// The dither modes, in the order of TDither.
inline constexpr std::string_view Dithers[] = {"none", "ordered", "diffusion"};

inline std::string_view DitherName(TDither dither) {
    return Dithers[static_cast<int>(dither)];
}

inline std::optional<TDither> DitherNamed(std::string_view name) {
    for (int i = 0; i < 3; ++i)
        if (Dithers[i] == name) return static_cast<TDither>(i);
    return std::nullopt;
}

// --align auto, and the environment variable that limits the window's threads.
inline constexpr std::string_view AutoAlign = "auto";
inline constexpr const char* JobsVariable = "TARNWICK_JOBS";

} // namespace FitOptionNames
