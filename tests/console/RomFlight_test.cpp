// The ROM of tarnwick-cli rom, run on an emulator core: its frames are those of tarnwick-cli
// preview for the camera it reports in work RAM, at start, after turning and after moving, and no
// frame is drawn with half of a frame's changes.

#include "ConsoleSupport.h"
#include "HdmaFormats.h"
#include "Mode7Formats.h"
#include "RomImage.h"
#include "UMode7Data.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string Track = TARNWICK_SAMPLES_DIR "/track.bmp";
constexpr int StartFrames = 4; // the ROM shows its map from its fourth frame on

struct TFlightCamera {
    double X = 512, Y = 512, Height = 32, Angle = 0;
    int Horizon = 48;
    double Fov = 60;
    std::string Over = "wrap";
    int Headings = 64;
};

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::vector<std::string> CameraArguments(const TFlightCamera& c) {
    return {"--x",       Number(c.X),
            "--y",       Number(c.Y),
            "--height",  Number(c.Height),
            "--angle",   Number(c.Angle),
            "--fov",     Number(c.Fov),
            "--over",    c.Over,
            "--horizon", std::to_string(c.Horizon)};
}

std::vector<std::uint8_t> MakeRom(TTempDir& dir, const TFlightCamera& camera) {
    std::vector<std::string> args = {
        "rom", Track, "--out", dir.Path("flight.sfc"), "--headings", std::to_string(camera.Headings)};
    for (const std::string& arg : CameraArguments(camera))
        args.push_back(arg);
    const TCliRun run = RunCli(args);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return dir.Read("flight.sfc");
}

// What tarnwick-cli preview draws for the camera at heading `heading` of the set and whole-pixel
// position (x, y).
TConsoleFrame PreviewAt(TTempDir& dir, TFlightCamera camera, int heading, std::int64_t x, std::int64_t y) {
    camera.Angle = HeadingAngle(heading, camera.Headings);
    camera.X = static_cast<double>(x);
    camera.Y = static_cast<double>(y);
    std::vector<std::string> args = {"preview", "--picture", Track, "--out", dir.Path("preview.bmp")};
    for (const std::string& arg : CameraArguments(camera))
        args.push_back(arg);
    const TCliRun run = RunCli(args);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return ReadPreviewFrame(dir.Read("preview.bmp"));
}

// The camera as the running ROM keeps it.
struct TRamCamera {
    int Heading = 0;
    std::int64_t X = 0, Y = 0; // 1/256 pixels
    std::int64_t WholeX() const { return X >> 8; }
    std::int64_t WholeY() const { return Y >> 8; }
};

TRamCamera ReadRamCamera(const TLibretroCore& core) {
    const std::span<const std::uint8_t> ram = core.WorkRam();
    return {static_cast<int>(ram[RomRam::Heading]), RamNumber(ram, RomRam::X, 4),
            RamNumber(ram, RomRam::Y, 4)};
}

std::int64_t Fine(double pixels) {
    return static_cast<std::int64_t>(std::floor(pixels * 256));
}

// The frame the console shows now equals preview's for the camera in work RAM.
void ExpectShowsRamCamera(TLibretroCore& core, TTempDir& dir, const TFlightCamera& camera) {
    const TRamCamera ram = ReadRamCamera(core);
    const TFrameDifference difference = CompareFrames(
        LowResolution(core.Frame()), PreviewAt(dir, camera, ram.Heading, ram.WholeX(), ram.WholeY()));
    EXPECT_EQ(difference.Lines, 0) << "first differing line " << difference.First << " at heading "
                                   << ram.Heading << ", x " << ram.X << ", y " << ram.Y;
}

struct TStartCase {
    const char* Name;
    TFlightCamera Camera;
    int Heading;       // the start heading expected
    std::int64_t X, Y; // the start position expected, 1/256 pixels
};

class RomStart : public testing::TestWithParam<TStartCase> {};

TEST_P(RomStart, ShowsThePreviewOfTheNearestHeadingFromItsFourthFrame) {
    REQUIRE_CONSOLE_CORE();
    const TStartCase& c = GetParam();
    TTempDir dir;
    TLibretroCore& core = *SharedCore();
    ASSERT_TRUE(core.LoadGame(MakeRom(dir, c.Camera)));
    core.Run(StartFrames);
    ASSERT_EQ(core.Frame().Height, 224u);
    const TRamCamera ram = ReadRamCamera(core);
    EXPECT_EQ(ram.Heading, c.Heading);
    EXPECT_EQ(ram.X, c.X);
    EXPECT_EQ(ram.Y, c.Y);
    ExpectShowsRamCamera(core, dir, c.Camera);
    core.Run(3); // and it stays
    ExpectShowsRamCamera(core, dir, c.Camera);
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, RomStart,
    testing::Values(TStartCase{"defaults", {}, 0, 512 * 256, 512 * 256},
                    // 100 degrees lies nearest heading 18 of 64 (101.25); positions round down
                    TStartCase{"turned_transparent",
                               {100.7, 900.2, 80, 100, 0, 75, "transparent", 64},
                               18,
                               Fine(100.7),
                               Fine(900.2)},
                    TStartCase{"tile0_low_horizon",
                               {-300.5, 1500, 20, -45, 200, 90, "tile0", 256},
                               224,
                               Fine(-300.5),
                               Fine(1500)},
                    TStartCase{"one_heading", {40, 60, 32, 359, 100, 60, "wrap", 1}, 0, 40 * 256, 60 * 256},
                    // with wrap the position is kept within one copy of the plane
                    TStartCase{"wrapped_start",
                               {1500.5, -20, 32, 180, 48, 60, "wrap", 8},
                               4,
                               Fine(1500.5 - 1024),
                               Fine(-20 + 1024)}),
    [](const testing::TestParamInfo<TStartCase>& info) { return info.param.Name; });

struct TTurnCase {
    const char* Name;
    int Headings;
    double Angle;
    unsigned Button;
    int Frames;
    int Expected;
};

class RomTurn : public testing::TestWithParam<TTurnCase> {};

TEST_P(RomTurn, EachHeldFrameTurnsOneHeading) {
    REQUIRE_CONSOLE_CORE();
    const TTurnCase& c = GetParam();
    TFlightCamera camera;
    camera.Headings = c.Headings;
    camera.Angle = c.Angle;
    TTempDir dir;
    TLibretroCore& core = *SharedCore();
    ASSERT_TRUE(core.LoadGame(MakeRom(dir, camera)));
    core.Run(StartFrames);
    core.Run(c.Frames, RetroButton::Mask(c.Button));
    core.Run(1); // the frame after the last held one
    const TRamCamera ram = ReadRamCamera(core);
    EXPECT_EQ(ram.Heading, c.Expected);
    EXPECT_EQ(ram.X, 512 * 256); // turning never moves
    EXPECT_EQ(ram.Y, 512 * 256);
    ExpectShowsRamCamera(core, dir, camera);
}

INSTANTIATE_TEST_SUITE_P(Turns, RomTurn,
                         testing::Values(TTurnCase{"right", 64, 0, RetroButton::Right, 5, 5},
                                         TTurnCase{"left_wraps_below_zero", 64, 0, RetroButton::Left, 3, 61},
                                         TTurnCase{"right_wraps_past_the_last", 4, 180, RetroButton::Right, 7,
                                                   1},
                                         TTurnCase{"full_byte_wraps", 256, 358, RetroButton::Right, 3, 2}),
                         [](const testing::TestParamInfo<TTurnCase>& info) { return info.param.Name; });

struct TMoveCase {
    const char* Name;
    TFlightCamera Camera;
    unsigned Button;
    int Frames;
    // Where the camera ends up when that is not the start plus the steps: the edge of what the
    // registers hold without wrap, once round the plane with it.
    std::optional<std::int64_t> FinalX = std::nullopt;
};

class RomMove : public testing::TestWithParam<TMoveCase> {};

TEST_P(RomMove, EachHeldFrameMovesOnePixelAlongTheHeading) {
    REQUIRE_CONSOLE_CORE();
    const TMoveCase& c = GetParam();
    TTempDir dir;
    TLibretroCore& core = *SharedCore();
    ASSERT_TRUE(core.LoadGame(MakeRom(dir, c.Camera)));
    core.Run(StartFrames);
    const TRamCamera start = ReadRamCamera(core);
    core.Run(c.Frames, RetroButton::Mask(c.Button));
    core.Run(1);
    const TRamCamera ram = ReadRamCamera(core);
    const double angle = HeadingAngle(start.Heading, c.Camera.Headings) * std::numbers::pi / 180;
    const int sign = c.Button == RetroButton::Up ? 1 : -1;
    EXPECT_EQ(ram.Heading, start.Heading);
    EXPECT_EQ(ram.X, c.FinalX.value_or(start.X + sign * c.Frames * std::lround(256 * std::sin(angle))));
    EXPECT_EQ(ram.Y, start.Y + sign * c.Frames * std::lround(-256 * std::cos(angle)));
    ExpectShowsRamCamera(core, dir, c.Camera);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, RomMove,
    testing::Values(
        TMoveCase{"forward_north", {}, RetroButton::Up, 10},
        TMoveCase{"forward_at_30_degrees", {600.25, 300.75, 32, 30, 48, 60, "wrap", 64}, RetroButton::Up, 9},
        TMoveCase{
            "back_at_200_degrees", {200, 700, 50, 200, 60, 60, "transparent", 32}, RetroButton::Down, 12},
        TMoveCase{"stops_at_the_edge_without_wrap",
                  {2046, 512, 32, 90, 48, 60, "transparent", 64},
                  RetroButton::Up,
                  4,
                  2048 * 256 - 1},
        TMoveCase{"goes_round_the_plane_with_wrap",
                  {1, 512, 32, 270, 48, 60, "wrap", 64},
                  RetroButton::Up,
                  3,
                  (1024 - 2) * 256}),
    [](const testing::TestParamInfo<TMoveCase>& info) { return info.param.Name; });

// Every frame while the buttons are held shows one whole camera: the one its vertical blank left in
// work RAM (a run of the core starts with that blank, so the frame shows the buttons of its own
// run). A table switched or a register written while lines were drawn would show as a frame that
// matches no camera.
TEST(RomFrames, NeverShowHalfOfAFramesChanges) {
    REQUIRE_CONSOLE_CORE();
    TFlightCamera camera;
    camera.Headings = 64;
    TTempDir dir;
    TMode7Data data;
    ASSERT_EQ(data.ImportPicture(Track), TLoadResult::Done);
    TLibretroCore& core = *SharedCore();
    ASSERT_TRUE(core.LoadGame(MakeRom(dir, camera)));
    core.Run(StartFrames);
    const std::uint16_t buttons[] = {
        RetroButton::Mask(RetroButton::Right) | RetroButton::Mask(RetroButton::Up),
        RetroButton::Mask(RetroButton::Left) | RetroButton::Mask(RetroButton::Down)};
    int frames = 0;
    for (const std::uint16_t held : buttons) {
        for (int i = 0; i < camera.Headings + 1; ++i, ++frames) {
            core.Run(1, held);
            const TRamCamera ram = ReadRamCamera(core);
            TMode7Camera shown;
            shown.Angle = HeadingAngle(ram.Heading, camera.Headings);
            shown.X = static_cast<double>(ram.WholeX());
            shown.Y = static_cast<double>(ram.WholeY());
            TIndexedPicture frame;
            RenderCameraFrame(data, shown, TScreenOver::Wrap, frame);
            TConsoleFrame expected{256, 224, {}};
            for (int y = 0; y < frame.Height(); ++y)
                for (int x = 0; x < frame.Width(); ++x)
                    expected.Pixels.push_back(EncodeColor(data.Palette[frame.Row(y)[x]]));
            const TFrameDifference difference = CompareFrames(LowResolution(core.Frame()), expected);
            ASSERT_EQ(difference.Lines, 0)
                << "frame " << frames << ": first differing line " << difference.First;
        }
    }
}

} // namespace
