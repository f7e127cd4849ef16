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

// The start of a long flight: from the start camera (900, 100, looking to the map's top) off the
// top edge, a quarter turn right, off the right edge, a quarter turn, off the bottom, and off the
// left, one map pixel a frame (a quarter turn is 45 frames at the flight's turn time of 3 s).
struct TTourLeg {
    std::uint16_t Buttons;
    int Frames;
};
constexpr TTourLeg EdgeTour[] = {
    {RetroButton::Mask(RetroButton::Up), 250},  {RetroButton::Mask(RetroButton::Right), 45},
    {RetroButton::Mask(RetroButton::Up), 300},  {RetroButton::Mask(RetroButton::Right), 45},
    {RetroButton::Mask(RetroButton::Up), 1400}, {RetroButton::Mask(RetroButton::Right), 45},
    {RetroButton::Mask(RetroButton::Up), 1400}};

constexpr int TourFrames = [] {
    int frames = 0;
    for (const TTourLeg& leg : EdgeTour)
        frames += leg.Frames;
    return frames;
}();

// The tour's buttons at `frame`, or -1 after it.
int TourButtons(int frame) {
    for (const TTourLeg& leg : EdgeTour) {
        if (frame < leg.Frames) return leg.Buttons;
        frame -= leg.Frames;
    }
    return -1;
}

int FlightFrames() {
    const char* text = std::getenv("TARNWICK_LONG_FLIGHT");
    return text ? std::max(1, std::atoi(text)) : 300;
}

struct TModeCase {
    const char* Name;
    const char* Over;
    TScreenOver Mode;
    const char* Horizon;       // the start; 0 is the engine's most costly camera, every row ground
    const char* Sky = nullptr; // rom --sky, if any
};

class EngineLongFlight : public testing::TestWithParam<TModeCase> {};

TEST_P(EngineLongFlight, EveryFrameIsTheEnginesFrameOfTheCameraBeforeIt) {
    REQUIRE_CONSOLE_CORE();
    const TModeCase& c = GetParam();
    TTempDir dir;
    TMode7Data data;
    ASSERT_EQ(data.ImportPicture(EngineTrack), TLoadResult::Done);
    TLibretroCore& core = *SharedCore();
    std::vector<std::string> options = {"--over", c.Over,        "--x", "900",       "--y",
                                        "100",    "--turn-time", "3",   "--horizon", c.Horizon};
    if (c.Sky) options.insert(options.end(), {"--sky", c.Sky});
    ASSERT_TRUE(core.LoadGame(MakeEngineRom(dir, options)));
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
    int offEdges = 0; // the edges the camera went beyond: left, right, top, bottom
    double costSum = 0, equalSum = 0;
    TIndexedPicture engineFrame, exactFrame;
    for (int frame = 0; frame < frames; ++frame) {
        const int tour =
            frames >= 2 * TourFrames ? TourButtons(frame) : -1; // long flights fly the tour first
        if (tour >= 0)
            held = static_cast<std::uint16_t>(tour);
        else if (frame % 40 == 0)
            held = choices[random() % std::size(choices)];
        if (before.Camera.X < 0) offEdges |= 1;
        if (before.Camera.X >= 1024 * 256) offEdges |= 2;
        if (before.Camera.Y < 0) offEdges |= 4;
        if (before.Camera.Y >= 1024 * 256) offEdges |= 8;
        core.Run(1, held);
        RenderMode7(data, EngineLines(before.Camera), c.Mode, engineFrame);
        TConsoleFrame expected = ConsoleColours(data, engineFrame);
        if (before.Sky) expected.Pixels = EngineSkyFrame(engineFrame, *before.Sky, before.Camera.Horizon);
        const TFrameDifference difference = CompareFrames(LowResolution(core.Frame()), expected);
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
    if (frames >= 2 * TourFrames && c.Mode != TScreenOver::Wrap) {
        EXPECT_EQ(offEdges, 15) << "off every edge";
    }
    std::printf("%s: %d frames, worst cost %d lines, mean cost %.1f, mean share of pixels equal to the exact "
                "preview %.2f%%, off the edges %X\n",
                c.Name, frames, worstCost, costSum / frames, 100.0 * equalSum / frames, offEdges);
}

INSTANTIATE_TEST_SUITE_P(Modes, EngineLongFlight,
                         testing::Values(TModeCase{"wrap", "wrap", TScreenOver::Wrap, "0"},
                                         TModeCase{"transparent", "transparent", TScreenOver::Transparent,
                                                   "48"},
                                         TModeCase{"tile0", "tile0", TScreenOver::Tile0, "120"},
                                         TModeCase{"transparent_sky", "transparent", TScreenOver::Transparent,
                                                   "100", "#FF8000:#102070"}),
                         [](const testing::TestParamInfo<TModeCase>& info) { return info.param.Name; });

} // namespace
