// The flight on the camera engine: after every leg of held buttons, the frame the console shows is
// the one preview --engine draws from the work RAM it holds, pixel for pixel.

#include "EngineFlight.h"
#include "LibretroCore.h"

#include <regex>

namespace {

using namespace RetroButton;

// A leg is one button mask held for a number of console frames; a mask of 0 lets the flight run
// with nothing pressed.
struct TLeg {
    std::uint16_t Buttons;
    int Frames;
};

struct TFlightCase {
    const char* Name;
    std::vector<std::string> Options;
    // Goes to both the ROM and the preview, so that the two treat the ground beyond the plane's
    // edges alike.
    std::string Over;
    std::vector<TLeg> Legs;
};

class EngineFlight : public testing::TestWithParam<TFlightCase> {};

TEST_P(EngineFlight, EveryLegEndsOnTheFrameOfItsWorkRam) {
    REQUIRE_CONSOLE_CORE();
    const TFlightCase& c = GetParam();
    TTempDir dir;
    TLibretroCore& core = *SharedCore();
    std::vector<std::string> options = c.Options;
    options.insert(options.end(), {"--over", c.Over});
    ASSERT_TRUE(core.LoadGame(MakeEngineRom(dir, options)));
    core.Run(EngineStartFrames);
    std::uint32_t lastFrame = 0;
    // Legs follow one another without a reset, so each starts from the camera the last one left.
    for (const TLeg& leg : c.Legs) {
        core.Run(leg.Frames, leg.Buttons);
        // The picture shown trails work RAM by a frame, so a comparison straight after a held
        // button would set two different cameras side by side.
        core.Run(2); // released: the camera stands, and the frame shows it
        const TEngineView view = EngineViewOfRam(dir, core, c.Over);
        // If a doubled pixel pair differs, LowResolution returns an empty frame; the sizes then
        // disagree and all 224 lines count as different.
        const TFrameDifference difference = CompareFrames(LowResolution(core.Frame()), view.Frame);
        EXPECT_EQ(difference.Lines, 0)
            << "first differing line " << difference.First << " after " << view.Line;
        std::smatch match;
        // Must stop the test on failure, as the groups are read below; match points into
        // view.Line, which has to outlive it.
        ASSERT_TRUE(std::regex_search(view.Line, match,
                                      std::regex("^engine: frame=(\\d+) x=\\S+ y=\\S+ height=\\S+ "
                                                 "angle=\\S+ horizon=\\d+ cost=(\\d+)\n$")))
            << view.Line;
        std::printf("%s", view.Line.c_str()); // the cost of each camera, for the engine's documentation
        const auto frame = static_cast<std::uint32_t>(std::stoul(match[1]));
        // The engine's counter has to advance at least once per console frame: a leg of 30 needs
        // 32 more. The first leg is checked more loosely, since lastFrame is 0 and the start-up
        // frames may count too.
        EXPECT_GE(frame, lastFrame + static_cast<std::uint32_t>(leg.Frames) + 2) << view.Line;
        lastFrame = frame;
        EXPECT_GT(std::stoi(match[2]), 0);
        EXPECT_LE(std::stoi(match[2]), 262);
    }
}

// Name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Legs, EngineFlight,
    testing::Values(
        TFlightCase{"start", {}, "wrap", {{0, 1}}},
        TFlightCase{"turn_climb_forward",
                    {"--angle", "30", "--height", "20"},
                    "wrap",
                    {{Mask(Right), 20}, {Mask(Up) | Mask(R), 30}, {Mask(Left) | Mask(Down) | Mask(X), 25}}},
        TFlightCase{"off_the_edge_transparent",
                    {"--x", "1000", "--y", "40", "--angle", "45", "--horizon", "10"},
                    "transparent",
                    {{Mask(Up), 60}, {Mask(B) | Mask(L), 40}, {Mask(Start), 1}}},
        TFlightCase{"high_and_low_horizon_tile0",
                    {"--height", "500", "--horizon", "0", "--turn-time", "1"},
                    "tile0",
                    {{Mask(Left), 13}, {Mask(L), 200}, {Mask(B), 230}}}),
    [](const testing::TestParamInfo<TFlightCase>& info) { return info.param.Name; });

} // namespace
