#include "BmpWriter.h"
#include "CliRun.h"
#include "FileIO.h"
#include "Mode7Camera.h"
#include "RandomWorkspace.h"
#include "TempDir.h"
#include "UMode7Data.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Random tiles, tilemap and palette (of the 5-bit channels that a palette file keeps).
std::unique_ptr<TMode7Data> NoisyWorkspace() {
    auto data = RandomWorkspace(11);
    std::mt19937 random(12);
    for (auto& entry : data->Palette)
        entry = {static_cast<std::uint8_t>(random() & 0xF8), static_cast<std::uint8_t>(random() & 0xF8),
                 static_cast<std::uint8_t>(random() & 0xF8), 0};
    return data;
}

const TMode7Camera SomeCamera{
    .X = 300.5, .Y = 700, .Height = 20, .Angle = 37, .Horizon = 60, .FieldOfView = 75};

std::vector<std::string> CameraArguments(const TMode7Camera& c) {
    return {"--x",       std::to_string(c.X),       "--y",     std::to_string(c.Y),
            "--height",  std::to_string(c.Height),  "--angle", std::to_string(c.Angle),
            "--horizon", std::to_string(c.Horizon), "--fov",   std::to_string(c.FieldOfView)};
}

// The BMP the converter should write for this workspace and camera: the frame of the one function
// that the window draws through too.
std::vector<std::uint8_t> ExpectedFrame(const TMode7Data& data, const TMode7Camera& camera,
                                        TScreenOver over) {
    TIndexedPicture frame;
    RenderCameraFrame(data, camera, over, frame);
    return EncodeBmp8(frame);
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(CliPreview, FreshWorkspaceGivesTheBackdropFrame) {
    TTempDir dir;
    const TCliRun run = RunCli({"preview", "--out", dir.Path("frame.bmp")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    TMode7Data fresh;
    EXPECT_EQ(dir.Read("frame.bmp"), ExpectedFrame(fresh, TMode7Camera{}, TScreenOver::Wrap));
    // A 256 x 224 picture of 8 bits per pixel whose every pixel is colour 0, the default palette's blue.
    const std::vector<std::uint8_t> bmp = dir.Read("frame.bmp");
    ASSERT_EQ(bmp.size(), 14u + 40u + 1024u + 256u * 224u);
    EXPECT_EQ(bmp[18] | bmp[19] << 8, 256);
    EXPECT_EQ(bmp[22] | bmp[23] << 8, 224);
    EXPECT_EQ(bmp[28], 8);
    EXPECT_EQ(bmp[54], 240); // blue of colour 0
    EXPECT_TRUE(std::all_of(bmp.begin() + 14 + 40 + 1024, bmp.end(), [](std::uint8_t b) { return b == 0; }));
}

// What the window will show for the same camera and files, byte for byte, in each screen-over mode;
// and the HDMA tables are the lines that drew it.
class CliPreviewFrame : public ::testing::TestWithParam<std::pair<const char*, TScreenOver>> {};

TEST_P(CliPreviewFrame, IsTheSharedCameraFrameOfTheLoadedData) {
    const auto [name, over] = GetParam();
    TTempDir dir;
    const auto data = NoisyWorkspace();
    data->WriteVRAMFile(dir.Path("data.vram"));
    data->WritePaletteFile(dir.Path("data.pal"));
    TMode7Data loaded; // what the files give back: the palette loses its low bits
    ASSERT_EQ(loaded.ReadVRAMFile(dir.Path("data.vram")), TLoadResult::Done);
    ASSERT_EQ(loaded.ReadPaletteFile(dir.Path("data.pal")), TLoadResult::Done);

    const TMode7Camera camera = SomeCamera;
    const TCliRun run =
        RunCli(Join({"preview", "--out", dir.Path("frame.bmp"), "--vram", dir.Path("data.vram"), "--palette",
                     dir.Path("data.pal"), "--over", name, "--hdma", dir.Path("matrix.bin")},
                    CameraArguments(camera)));
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(dir.Read("frame.bmp"), ExpectedFrame(loaded, camera, over));
    const TCameraLines lines = CameraLines(camera);
    EXPECT_EQ(dir.Read("matrix.bin"), EncodeMatrixTables(lines.Lines));
    const TMode7Registers& r = lines.Lines[0];
    EXPECT_EQ(run.Out, "registers: H=" + std::to_string(r.H) + " V=" + std::to_string(r.V) +
                           " X0=" + std::to_string(r.X0) + " Y0=" + std::to_string(r.Y0) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, CliPreviewFrame,
                         ::testing::Values(std::pair{"wrap", TScreenOver::Wrap},
                                           std::pair{"transparent", TScreenOver::Transparent},
                                           std::pair{"tile0", TScreenOver::Tile0}),
                         [](const auto& info) { return std::string(info.param.first); });

TEST(CliPreview, ImportsThePictureFirstThenLoadsTheFilesOnTop) {
    TTempDir dir;
    // An 8-bit picture of stripes, written by our own BMP writer.
    TIndexedPicture picture;
    picture.SetSize(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            picture.Row(y)[x] = static_cast<std::uint8_t>((x / 3 + y / 5) % 7 + 1);
    for (int i = 0; i < 256; ++i)
        picture.ColorTable[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 9, 0};
    ReplaceFileAtomically(dir.Path("stripes.bmp"), EncodeBmp8(picture));
    const auto other = NoisyWorkspace();
    other->WritePaletteFile(dir.Path("other.pal"));

    TMode7Data expected;
    ASSERT_EQ(expected.ImportPicture(dir.Path("stripes.bmp")), TLoadResult::Done);
    ASSERT_EQ(expected.ReadPaletteFile(dir.Path("other.pal")), TLoadResult::Done);
    TMode7Camera camera = SomeCamera;
    camera.X = 30;
    camera.Y = 60;
    camera.Angle = 10;
    const TCliRun run = RunCli(Join({"preview", "--out", dir.Path("frame.bmp"), "--picture",
                                     dir.Path("stripes.bmp"), "--palette", dir.Path("other.pal")},
                                    CameraArguments(camera)));
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(dir.Read("frame.bmp"), ExpectedFrame(expected, camera, TScreenOver::Wrap));
}

// Bad usage is found before any file is read or written: exit code 2, the option named.
struct TBadUsage {
    const char* Name;
    std::vector<std::string> Arguments;
    const char* Named; // what standard error must mention
};

void PrintTo(const TBadUsage& c, std::ostream* out) {
    *out << c.Name;
}

class CliPreviewUsage : public ::testing::TestWithParam<TBadUsage> {};

TEST_P(CliPreviewUsage, IsRefusedWithExitCode2) {
    const TBadUsage& c = GetParam();
    TTempDir dir;
    const TCliRun run = RunCli(Join({"preview", "--out", dir.Path("frame.bmp")}, c.Arguments));
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find(c.Named), std::string::npos) << run.Err;
    EXPECT_TRUE(dir.Names().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliPreviewUsage,
    ::testing::Values(TBadUsage{"height_zero", {"--height", "0"}, "--height"},
                      TBadUsage{"height_negative", {"--height", "-3"}, "--height"},
                      TBadUsage{"height_not_a_number", {"--height", "tall"}, "--height"},
                      TBadUsage{"height_trailing_text", {"--height", "12px"}, "--height"},
                      TBadUsage{"x_nan", {"--x", "nan"}, "--x"},
                      TBadUsage{"y_infinite", {"--y", "inf"}, "--y"},
                      TBadUsage{"angle_empty", {"--angle="}, "--angle"},
                      TBadUsage{"fov_zero", {"--fov", "0"}, "--fov"},
                      TBadUsage{"fov_180", {"--fov", "180"}, "--fov"},
                      TBadUsage{"horizon_below_the_picture", {"--horizon", "224"}, "--horizon"},
                      TBadUsage{"horizon_negative", {"--horizon", "-1"}, "--horizon"},
                      TBadUsage{"horizon_between_lines", {"--horizon", "10.5"}, "--horizon"},
                      TBadUsage{"over_unknown", {"--over", "mirror"}, "--over"},
                      TBadUsage{"out_missing_value", {"--out"}, "--out"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CliPreview, RefusedDataFileFailsWithoutWritingTheFrame) {
    TTempDir dir;
    dir.Write("short.vram", std::vector<std::uint8_t>(65535, 1));
    const TCliRun run = RunCli({"preview", "--out", dir.Path("frame.bmp"), "--vram", dir.Path("short.vram")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("file too small"), std::string::npos) << run.Err;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"short.vram"});
}

TEST(CliPreview, SaturatedLinesAreWrittenAndWarnedAbout) {
    TTempDir dir;
    TMode7Camera camera;
    camera.Height = 300;
    camera.Horizon = 100;
    const int saturated = CameraLines(camera).SaturatedLines;
    ASSERT_GT(saturated, 0);
    const TCliRun run = RunCli(Join({"preview", "--out", dir.Path("frame.bmp"), "--hdma", dir.Path("m.bin")},
                                    CameraArguments(camera)));
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_NE(run.Err.find("warning: " + std::to_string(saturated) + " lines"), std::string::npos) << run.Err;
    EXPECT_EQ(dir.Read("m.bin"), EncodeMatrixTables(CameraLines(camera).Lines));
}

} // namespace

TEST(CliPreview, EngineRoundsTheCameraToItsStepsAndPrintsIt) {
    TTempDir dir;
    const std::string track = TARNWICK_SAMPLES_DIR "/track.bmp";
    const TCliRun run =
        RunCli({"preview", "--picture", track, "--engine", "--x", "10.75", "--y", "-20", "--height", "32.04",
                "--angle", "345", "--horizon", "60", "--out", dir.Path("e.bmp")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // 32.04 pixels is 512.64 sixteenths: 513; 345 degrees lies nearest heading 981 of 1024.
    EXPECT_EQ(run.Out, "engine: frame=0 x=10.75 y=-20 height=32.0625 angle=344.8828125 horizon=60 cost=0\n");
    EXPECT_EQ(dir.Read("e.bmp").size(), 1078u + 256u * 224u);
}

TEST(CliPreview, EngineReadsTheCameraFromAWorkRamDump) {
    TTempDir dir;
    std::vector<std::uint8_t> ram(131072, 0);
    const std::uint8_t state[] = {7,    1,    0,    0,  // frame 263
                                  0x80, 0x00, 0x02, 0,  // X 512.5
                                  0x40, 0x40, 0x01, 0,  // Y 320.25
                                  0x00, 0x02,           // height 32
                                  0x00, 0x40,           // a quarter turn
                                  100,  0,    131,  0}; // horizon 100, cost 131
    std::copy(std::begin(state), std::end(state), ram.begin() + 0x200);
    const std::string dump = dir.Write("wram.bin", ram);
    const TCliRun run = RunCli({"preview", "--engine", "--state", dump, "--out", dir.Path("e.bmp")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "engine: frame=263 x=512.5 y=320.25 height=32 angle=90 horizon=100 cost=131\n");
    ram.resize(1000);
    const TCliRun shortDump =
        RunCli({"preview", "--engine", "--state", dir.Write("short.bin", ram), "--out", dir.Path("f.bmp")});
    EXPECT_NE(shortDump.ExitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("f.bmp")));
    EXPECT_EQ(RunCli({"preview", "--state", dump, "--out", dir.Path("g.bmp")}).ExitCode, 2);
}
