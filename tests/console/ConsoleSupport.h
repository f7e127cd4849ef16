#pragma once

#include "CliRun.h"
#include "LibretroCore.h"
#include "TempDir.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The core, opened once for all tests of a program (a core keeps global state), or nullptr when
// this machine has none.
inline TLibretroCore* SharedCore() {
    static std::unique_ptr<TLibretroCore> core = [] {
        if (!std::filesystem::exists(TLibretroCore::DefaultCorePath)) return std::unique_ptr<TLibretroCore>{};
        return std::make_unique<TLibretroCore>(TLibretroCore::DefaultCorePath);
    }();
    return core.get();
}

#define REQUIRE_CONSOLE_CORE()                                                                               \
    if (!SharedCore())                                                                                       \
    GTEST_SKIP() << "no libretro core (scripts/setup installs libretro-bsnes-mercury-accuracy)"

// A frame file that tarnwick-cli preview writes (an 8-bit BMP of 256 x 224, or a 24-bit one for a
// frame with a sky) as 15-bit colours: each channel cut to the 5 bits the console keeps.
inline TConsoleFrame ReadPreviewFrame(const std::vector<std::uint8_t>& bmp) {
    auto u32 = [&bmp](std::size_t at) {
        return static_cast<std::uint32_t>(bmp.at(at) | bmp.at(at + 1) << 8 | bmp.at(at + 2) << 16 |
                                          static_cast<std::uint32_t>(bmp.at(at + 3)) << 24);
    };
    TConsoleFrame frame;
    frame.Width = u32(18);
    const auto height = static_cast<std::int32_t>(u32(22));
    frame.Height = static_cast<unsigned>(height < 0 ? -height : height);
    const std::uint32_t pixels = u32(10);
    const std::size_t palette = 14 + u32(14);
    const bool trueColour = (u32(28) & 0xFFFF) == 24;
    const std::size_t stride = ((trueColour ? 3 : 1) * frame.Width + 3) / 4 * 4;
    frame.Pixels.resize(static_cast<std::size_t>(frame.Width) * frame.Height);
    for (unsigned y = 0; y < frame.Height; ++y) {
        const std::size_t row = pixels + (height < 0 ? y : frame.Height - 1 - y) * stride;
        for (unsigned x = 0; x < frame.Width; ++x) {
            // blue, green, red: the pixel's own, or its palette entry's
            const std::size_t entry = trueColour ? row + 3 * x : palette + 4 * bmp.at(row + x);
            frame.Pixels[static_cast<std::size_t>(y) * frame.Width + x] = static_cast<std::uint16_t>(
                (bmp.at(entry + 2) >> 3) | (bmp.at(entry + 1) >> 3) << 5 | (bmp.at(entry) >> 3) << 10);
        }
    }
    return frame;
}

// The core draws every frame 512 pixels wide, so that a high-resolution mode fits; a Mode 7 frame has
// each pixel twice. Returns the 256-wide frame, or an empty one when a pair of pixels differs.
inline TConsoleFrame LowResolution(const TConsoleFrame& frame) {
    if (frame.Width != 512) return frame;
    TConsoleFrame low;
    low.Width = 256;
    low.Height = frame.Height;
    low.Pixels.resize(static_cast<std::size_t>(low.Width) * low.Height);
    for (std::size_t i = 0; i < low.Pixels.size(); ++i) {
        if (frame.Pixels[2 * i] != frame.Pixels[2 * i + 1]) return {};
        low.Pixels[i] = frame.Pixels[2 * i];
    }
    return low;
}

// How many of the frame's lines differ from the other's, and the first of them (-1 when none).
struct TFrameDifference {
    int Lines = 0;
    int First = -1;
};

inline TFrameDifference CompareFrames(const TConsoleFrame& a, const TConsoleFrame& b) {
    TFrameDifference difference;
    if (a.Width != b.Width || a.Height != b.Height)
        return {static_cast<int>(std::max(a.Height, b.Height)), 0};
    for (unsigned y = 0; y < a.Height; ++y) {
        const auto row = static_cast<std::ptrdiff_t>(y * a.Width);
        if (!std::equal(a.Pixels.begin() + row, a.Pixels.begin() + row + a.Width, b.Pixels.begin() + row)) {
            if (difference.First < 0) difference.First = static_cast<int>(y);
            ++difference.Lines;
        }
    }
    return difference;
}

// A little-endian number of `size` bytes from work RAM, sign-extended when size is 4.
inline std::int64_t RamNumber(std::span<const std::uint8_t> ram, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= static_cast<std::uint32_t>(ram[at + i]) << (8 * i);
    return size == 4 ? static_cast<std::int64_t>(static_cast<std::int32_t>(value)) : value;
}
