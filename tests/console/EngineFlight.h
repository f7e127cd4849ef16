#pragma once

// The flight on the camera engine, run on the emulator core: the ROM from tarnwick-cli rom without
// --headings, and what tarnwick-cli preview --engine --state draws from a dump of its work RAM.

#include "CliRun.h"
#include "ConsoleSupport.h"
#include "EngineCamera.h"
#include "TempDir.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

inline const std::string EngineTrack = TARNWICK_SAMPLES_DIR "/track.bmp";

// The flight unpacks its map into video memory before it turns the screen on; by this many frames
// after reset it shows the engine's picture and reads the joypad.
inline constexpr int EngineStartFrames = 20;

inline std::vector<std::uint8_t> MakeEngineRom(TTempDir& dir, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"rom", EngineTrack, "--out", dir.Path("engine.sfc")};
    args.insert(args.end(), options.begin(), options.end());
    const TCliRun run = RunCli(args);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return dir.Read("engine.sfc");
}

// preview --engine of the core's work RAM: the frame and the line it printed.
struct TEngineView {
    TConsoleFrame Frame;
    std::string Line;
};

// The map is the sample's unless `map` names preview's inputs.
inline TEngineView EngineViewOfRam(TTempDir& dir, const TLibretroCore& core, const std::string& over = "wrap",
                                   const std::vector<std::string>& map = {"--picture", EngineTrack}) {
    const std::span<const std::uint8_t> ram = core.WorkRam();
    const std::string state = dir.Write("wram.bin", std::vector<std::uint8_t>(ram.begin(), ram.end()));
    std::vector<std::string> args = {"preview", "--engine", "--state", state,
                                     "--over",  over,       "--out",   dir.Path("engine.bmp")};
    args.insert(args.end(), map.begin(), map.end());
    const TCliRun run = RunCli(args);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return {ReadPreviewFrame(dir.Read("engine.bmp")), run.Out};
}

// Pixels of two frames of one size that are equal.
inline std::size_t EqualPixels(const TConsoleFrame& a, const TConsoleFrame& b) {
    std::size_t equal = 0;
    for (std::size_t i = 0; i < a.Pixels.size() && i < b.Pixels.size(); ++i)
        equal += a.Pixels[i] == b.Pixels[i];
    return equal;
}
