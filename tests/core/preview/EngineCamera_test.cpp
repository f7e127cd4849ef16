// The engine's arithmetic against the exact perspective: how far each line's step and middle may
// lie from it, and why; and the tables the core uses are the ones the console program holds.

#include "EngineCamera.h"
#include "EngineProgram.h"
#include "Error.h"
#include "RomImage.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

struct TExactLine {
    double StepX, StepY;     // 256 s cos, 256 s sin: the hardware's per-column step
    double MiddleX, MiddleY; // where column 128 looks, in plane pixels
};

TExactLine Exact(const TEngineCamera& c, int row) {
    const double angle = 2.0 * std::numbers::pi * (c.Angle >> 6) / EngineLimits::Headings;
    const double height = c.Height / 16.0;
    const double s = height / (row - c.Horizon + 0.5);
    const double distance = EngineLimits::Focal * s;
    return {256.0 * s * std::cos(angle), 256.0 * s * std::sin(angle),
            static_cast<double>(c.X >> 8) + distance * std::sin(angle),
            static_cast<double>(c.Y >> 8) - distance * std::cos(angle)};
}

std::vector<TEngineCamera> Cameras() {
    std::vector<TEngineCamera> cameras;
    for (const int height : {64, 200, 512, 3000, 8192})
        for (const int heading : {0, 1, 100, 256, 300, 511, 700, 1023})
            for (const int horizon : {0, 48, 150})
                cameras.push_back({(300 << 8) + 77, (-20 << 8) + 3, height,
                                   static_cast<std::uint16_t>(heading << 6), horizon});
    return cameras;
}

TEST(EngineCamera, StepsStayWithinTheirRoundingOfTheExactPerspective) {
    for (const TEngineCamera& c : Cameras()) {
        const TMode7Lines lines = EngineLines(c);
        for (int row = c.Horizon + 2; row < Mode7Screen::Height; ++row) {
            const TMode7Registers& r = lines[static_cast<std::size_t>(row)];
            const TExactLine e = Exact(c, row);
            for (const auto& [value, exact] : {std::pair{r.A, e.StepX}, std::pair{r.C, e.StepY}}) {
                if (std::abs(exact) >= 32767) {
                    EXPECT_EQ(std::abs(value), 32767) << "held at the limit, row " << row;
                    continue;
                }
                // The 8-bit line factor is within 1/256 of its value, the 1.14 sine within 1/32768 of
                // a whole step; the table and the shift lose under one unit of the table, which is
                // at most four of the size (j = 0); the rounding half a unit more.
                const double stepSize = 256.0 * c.Height / 16.0 / (row - c.Horizon + 0.5);
                const double bound = std::abs(exact) / 256 + stepSize / 32768 + 4.5;
                EXPECT_NEAR(value, exact, bound) << "row " << row << " height " << c.Height;
            }
            EXPECT_EQ(r.B, -r.C);
            EXPECT_EQ(r.D, r.A);
        }
    }
}

TEST(EngineCamera, MiddleColumnLandsNearTheExactPointOnNearLines) {
    // Column 128 starts at the line term B * -Focal (D likewise), so C's error is multiplied by the
    // focal distance; the hardware's two truncated products lose under half a pixel more.
    for (const TEngineCamera& c : Cameras()) {
        const TMode7Lines lines = EngineLines(c);
        for (int row = std::max(c.Horizon + 2, 160); row < Mode7Screen::Height; ++row) {
            const TMode7Registers& r = lines[static_cast<std::size_t>(row)];
            const TPlanePosition start = Mode7LineStart(r, row);
            const double middleX = (start.X + 128.0 * r.A) / 256.0;
            const double middleY = (start.Y + 128.0 * r.C) / 256.0;
            const TExactLine e = Exact(c, row);
            const double reach = EngineLimits::Focal * (std::hypot(e.StepX, e.StepY) / 256 + 3.0 / 256) + 0.5;
            EXPECT_NEAR(middleX, e.MiddleX, reach) << "row " << row;
            EXPECT_NEAR(middleY, e.MiddleY, reach) << "row " << row;
        }
    }
}

TEST(EngineCamera, HidesTheRowsAboveTheHorizonAndScrollsEachLineByTheFocalDistance) {
    const TEngineCamera c{100 << 8, 200 << 8, 400, 0, 30};
    const TMode7Lines lines = EngineLines(c);
    for (int row = 0; row < Mode7Screen::Height; ++row) {
        const TMode7Registers& r = lines[static_cast<std::size_t>(row)];
        EXPECT_EQ(r.Shown, row >= 30);
        EXPECT_EQ(r.X0, 100);
        EXPECT_EQ(r.H, 100 - 128);
        EXPECT_EQ(r.V - r.Y0 + row + Mode7Screen::FirstLineCounter, -EngineLimits::Focal);
    }
}

TEST(EngineCamera, SineOfEveryHeadingIsTheRoundedSine) {
    // The engine keeps a quarter turn and takes the rest by symmetry: every heading still within
    // half a unit of the exact value.
    for (int k = 0; k < EngineLimits::Headings; ++k)
        EXPECT_NEAR(EngineSine(k), 16384.0 * std::sin(2.0 * std::numbers::pi * k / EngineLimits::Headings),
                    0.5)
            << k;
    EXPECT_EQ(EngineSine(256), 16384);
    EXPECT_EQ(EngineSine(768), -16384);
}

TEST(EngineCamera, SkyRunsFromTheTopColourTowardsTheBottomInBlocksOfFourLines) {
    const TEngineSky plain{0x1234, 0x1234};
    for (const int row : {0, 5, 99})
        EXPECT_EQ(EngineSkyColour(plain, 100, row), 0x1234);
    const std::uint16_t red = 31, blue = 31 << 10, green = 12 << 5;
    const TEngineSky gradient{red, static_cast<std::uint16_t>(blue | green)};
    constexpr int Horizon = 101;
    EXPECT_EQ(EngineSkyColour(gradient, Horizon, 0), red);
    for (int row = 0; row < Horizon; ++row) {
        const int colour = EngineSkyColour(gradient, Horizon, row);
        EXPECT_EQ(colour, EngineSkyColour(gradient, Horizon, row / 4 * 4)) << row;
        // channel k at line r: top + (bottom - top) * (r rounded down to four) / (horizon - 1), within
        // one level (the step is rounded towards zero, the start carries half a level)
        const int shown = row / 4 * 4;
        const std::pair<int, double> channels[] = {{colour & 31, 31.0 - 31.0 * shown / (Horizon - 1)},
                                                   {(colour >> 5) & 31, 12.0 * shown / (Horizon - 1)},
                                                   {colour >> 10, 31.0 * shown / (Horizon - 1)}};
        for (const auto& [value, exact] : channels)
            EXPECT_NEAR(value, exact, 1.0) << row;
    }
    EXPECT_EQ(EngineSkyColour(gradient, 1, 0), red); // one line: the top colour
    EXPECT_THROW(EngineSkyColour(gradient, 10, 10), TError);
    EXPECT_THROW(EngineSkyColour(gradient, 0, 0), TError);
}

// The sky's text: colours snapped to their nearest shown level, and written back as the shown
// colours, which read back to the same sky; anything else is no sky.
TEST(EngineCamera, SkyTextSnapsToTheConsolesColoursAndReadsBackTheSame) {
    const std::optional<TEngineSky> plain = EngineSkyFromText("#FF0000");
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (TEngineSky{0x001F, 0x001F}));
    EXPECT_EQ(EngineSkyText(*plain), "#FF0000");
    const std::optional<TEngineSky> gradient = EngineSkyFromText("#3a7fd0:#000004");
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->Top, 7 | 15 << 5 | 25 << 10);
    EXPECT_EQ(gradient->Bottom, 0);
    EXPECT_EQ(EngineSkyText(*gradient), "#397BCE:#000000");
    EXPECT_EQ(EngineSkyFromText(EngineSkyText(*gradient)), gradient);
    for (const char* bad :
         {"", "#FF000", "FF0000", "#FF00G0", "#FF0000:", "#FF0000:#00", ":#FF0000", "#FF0000 "})
        EXPECT_FALSE(EngineSkyFromText(bad)) << bad;
}

TEST(EngineCamera, SkyFrameHasTheSkyAboveTheHorizonAndThePalettesColoursBelow) {
    TIndexedPicture frame;
    frame.SetSize(4, 6);
    frame.ColorTable[0] = {8, 16, 248, 0}; // blue, green, red
    frame.ColorTable[3] = {0, 255, 0, 0};
    frame.Row(5)[2] = 3;
    const TEngineSky sky{0x0001, 0x7C00};
    const std::vector<std::uint16_t> colours = EngineSkyFrame(frame, sky, 2);
    ASSERT_EQ(colours.size(), 24u);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(colours[static_cast<std::size_t>(x)], EngineSkyColour(sky, 2, 0));
        EXPECT_EQ(colours[static_cast<std::size_t>(4 + x)], EngineSkyColour(sky, 2, 1));
        EXPECT_EQ(colours[static_cast<std::size_t>(8 + x)], 31 | 2 << 5 | 1 << 10); // colour 0, below
    }
    EXPECT_EQ(colours[22], 31 << 5);
}

TEST(EngineCamera, RoundsPreviewCamerasToItsSteps) {
    TMode7Camera camera;
    camera.X = 10.7;
    camera.Y = -3.2;
    camera.Height = 32.04;
    camera.Angle = 345;
    camera.Horizon = 60;
    const TEngineCamera c = EngineCameraNear(camera);
    EXPECT_EQ(c.X, static_cast<std::int32_t>(std::floor(10.7 * 256)));
    EXPECT_EQ(c.Y, static_cast<std::int32_t>(std::floor(-3.2 * 256)));
    EXPECT_EQ(c.Height, 513);     // 32.04 * 16 = 512.64
    EXPECT_EQ(c.Angle >> 6, 981); // 345 / 360 * 1024 = 981.3
    EXPECT_EQ(c.Angle & 63, 0);
    const TMode7Camera back = EnginePreviewCamera(c);
    EXPECT_DOUBLE_EQ(back.Angle, 981 * 360.0 / 1024);
    EXPECT_EQ(back.X, 10);
    EXPECT_EQ(back.Y, -4);
    for (const auto& bad : {TMode7Camera{512, 512, 3.9, 0, 48, 60}, TMode7Camera{512, 512, 513, 0, 48, 60},
                            TMode7Camera{512, 512, 32, 0, 224, 60}, TMode7Camera{2048, 512, 32, 0, 48, 60}})
        EXPECT_THROW(EngineCameraNear(bad), TError);
}

TEST(EngineCamera, ReadsTheFlightStateFromAWorkRamDump) {
    std::vector<std::uint8_t> ram(EngineRam::DumpSize, 0);
    auto put = [&ram](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            ram[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put(EngineRam::Frame, 123456, 4);
    put(EngineRam::X, static_cast<std::uint32_t>(-5 * 256 + 1), 4);
    put(EngineRam::Y, 700 * 256, 4);
    put(EngineRam::Height, 1000, 2);
    put(EngineRam::Angle, 0xABCD, 2);
    put(EngineRam::Horizon, 77, 2);
    put(EngineRam::Cost, 150, 2);
    EXPECT_FALSE(EngineStateFromWorkRam(ram).Sky);
    put(EngineRam::SkyTop, 0x7C00, 2);
    put(EngineRam::SkyBottom, 0x001F, 2);
    put(EngineRam::SkyOn, 1, 2);
    const TEngineState state = EngineStateFromWorkRam(ram);
    EXPECT_EQ(state.Sky, (TEngineSky{0x7C00, 0x001F}));
    EXPECT_EQ(state.Frame, 123456u);
    EXPECT_EQ(state.Camera, (TEngineCamera{-5 * 256 + 1, 700 * 256, 1000, 0xABCD, 77}));
    EXPECT_EQ(state.Cost, 150);
    put(EngineRam::Horizon, 224, 2); // a camera the engine never holds
    EXPECT_THROW(EngineStateFromWorkRam(ram), TError);
    ram.pop_back();
    EXPECT_THROW(EngineStateFromWorkRam(ram), TError);
}

TEST(EngineCamera, UsesTheTablesOfTheConsoleProgram) {
    if (!RomProgramAvailable()) GTEST_SKIP() << RomProgramMissingText;
    auto word = [](std::size_t at) {
        return static_cast<std::uint16_t>(EngineProgramBank[at] | EngineProgramBank[at + 1] << 8);
    };
    for (int k = 0; k <= EngineLimits::Headings / 4; ++k) // the quarter turn it holds
        EXPECT_EQ(static_cast<std::int16_t>(
                      word(EngineProgramLabels.engine_sine + 2 * static_cast<std::size_t>(k))),
                  EngineSine(k))
            << k;
    // Each ground line's code: LDA of its factor's entry in the cosine table, its
    // shifts, then STA to its word of the first buffer (the set's layout in engine.s).
    constexpr std::size_t TableC = 0x2000, BufferPA = 0x2200, BankStart = 0x8000;
    for (int d = 0; d < Mode7Screen::Height; ++d) {
        const TEngineLineScale scale = EngineLineScale(d);
        // its group: the lines of one shift, from the farthest, each of the same number of bytes
        std::size_t group = EngineProgramLabels.engine_groups + 8 * static_cast<std::size_t>(scale.Shift);
        ASSERT_LE(word(group), d);
        ASSERT_GE(word(group + 2), d);
        std::size_t at =
            word(group + 6) - BankStart + static_cast<std::size_t>(word(group + 2) - d) * word(group + 4);
        ASSERT_EQ(EngineProgramBank[at], 0xAD) << d; // LDA absolute
        EXPECT_EQ(word(at + 1), TableC + 2 * static_cast<std::size_t>(scale.Factor - 128)) << d;
        at += 3;
        if (scale.Shift >= 3) {
            for (int i = 0; i < scale.Shift - 2; ++i, ++at)
                EXPECT_EQ(EngineProgramBank[at], 0x4A) << d; // LSR A
            EXPECT_EQ(EngineProgramBank[at], 0x69) << d;     // ADC #0: the carry rounds
            EXPECT_EQ(word(at + 1), 0) << d;
            at += 3;
        } else {
            for (int i = 0; i < 2 - scale.Shift; ++i, ++at)
                EXPECT_EQ(EngineProgramBank[at], 0x0A) << d; // ASL A
            if (scale.Shift == 0) at += 8;                   // the hold at 32767
        }
        ASSERT_EQ(EngineProgramBank[at], 0x8D) << d; // STA absolute
        EXPECT_EQ(word(at + 1), BufferPA + 2 * static_cast<std::size_t>(d)) << d;
    }
}

} // namespace
