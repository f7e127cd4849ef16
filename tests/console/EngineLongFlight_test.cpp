// A flight on the camera engine with the buttons changing every few frames (turning, climbing,
// moving, the horizon up and down, off the plane's edges): every frame the console shows is the
// engine's frame of one whole camera, the one work RAM held at the end of the run before it (the
// main loop moves the camera after the vertical blank and the next blank shows it). The flight also
// measures the engine's cost and how close its frames come to the exact preview of its camera.
// TARNWICK_LONG_FLIGHT=N flies N frames in each mode (the suite flies a few hundred).

#include "EngineFlight.h"
#include "LibretroCore.h"
#include "Mode7Formats.h"
#include "UMode7Data.h"

#include <cstdlib>
#include <random>

namespace {

using namespace RetroButton;

TConsoleFrame ConsoleColours(const TMode7Data& data, const TIndexedPicture& frame) {
    TConsoleFrame out{256, 224, {}};
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x)
            out.Pixels.push_back(EncodeColor(data.Palette[frame.Row(y)[x]]));
    return out;
}

int FlightFrames() {
    const char* text = std::getenv("TARNWICK_LONG_FLIGHT");
    return text ? std::max(1, std::atoi(text)) : 300;
}

struct TModeCase {
    const char* Name;
    const char* Over;
    TScreenOver Mode;
    const char* Horizon; // the start; 0 is the engine's most costly camera, every row ground
};

class EngineLongFlight : public testing::TestWithParam<TModeCase> {};

TEST_P(EngineLongFlight, EveryFrameIsTheEnginesFrameOfTheCameraBeforeIt) {
    REQUIRE_CONSOLE_CORE();
    const TModeCase& c = GetParam();
    TTempDir dir;
    TMode7Data data;
    ASSERT_EQ(data.ImportPicture(EngineTrack), TLoadResult::Done);
    TLibretroCore& core = *SharedCore();
    ASSERT_TRUE(core.LoadGame(MakeEngineRom(
        dir, {"--over", c.Over, "--x", "900", "--y", "100", "--turn-time", "3", "--horizon", c.Horizon})));
    core.Run(EngineStartFrames);
    std::mt19937 random(7);
    const std::uint16_t choices[] = {Mask(Up),
                                     Mask(Up) | Mask(Right),
                                     Mask(Up) | Mask(Left) | Mask(R),
                                     Mask(Down) | Mask(L),
                                     Mask(Up) | Mask(X),
                                     Mask(Up) | Mask(B) | Mask(Right),
                                     Mask(R) | Mask(B),
                                     Mask(L) | Mask(X) | Mask(Left),
                                     0};
    TEngineState before = EngineStateFromWorkRam(core.WorkRam());
    const int frames = FlightFrames();
    std::uint16_t held = 0;
    int worstCost = 0;
    double costSum = 0, equalSum = 0;
    TIndexedPicture engineFrame, exactFrame;
    for (int frame = 0; frame < frames; ++frame) {
        if (frame % 40 == 0) held = choices[random() % std::size(choices)];
        core.Run(1, held);
        RenderMode7(data, EngineLines(before.Camera), c.Mode, engineFrame);
        const TFrameDifference difference =
            CompareFrames(LowResolution(core.Frame()), ConsoleColours(data, engineFrame));
        ASSERT_EQ(difference.Lines, 0) << "frame " << frame << ": first differing line " << difference.First;
        RenderCameraFrame(data, EnginePreviewCamera(before.Camera), c.Mode, exactFrame);
        std::size_t equal = 0;
        for (std::size_t i = 0; i < engineFrame.ByteCount(); ++i)
            equal += engineFrame.Data()[i] == exactFrame.Data()[i];
        equalSum += static_cast<double>(equal) / static_cast<double>(engineFrame.ByteCount());
        before = EngineStateFromWorkRam(core.WorkRam());
        worstCost = std::max(worstCost, before.Cost);
        costSum += before.Cost;
    }
    EXPECT_LE(worstCost, 262); // never more than a frame: the flight keeps 60 frames a second
    std::printf("%s: %d frames, worst cost %d lines, mean cost %.1f, mean share of pixels equal to the exact "
                "preview %.2f%%\n",
                c.Name, frames, worstCost, costSum / frames, 100.0 * equalSum / frames);
}

INSTANTIATE_TEST_SUITE_P(Modes, EngineLongFlight,
                         testing::Values(TModeCase{"wrap", "wrap", TScreenOver::Wrap, "0"},
                                         TModeCase{"transparent", "transparent", TScreenOver::Transparent,
                                                   "48"},
                                         TModeCase{"tile0", "tile0", TScreenOver::Tile0, "120"}),
                         [](const testing::TestParamInfo<TModeCase>& info) { return info.param.Name; });

} // namespace
