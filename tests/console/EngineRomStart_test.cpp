// The engine's ROM holds its map as two LZ4 blocks and unpacks them at start. For the sample, a
// fitted photograph and a map that does not pack at all: the ROM is no larger than its goal, the
// screen turns on within EngineStartFrames frames with the engine's picture of the start camera
// already whole, video memory then holds the VRAM image, and the flight goes on as preview draws it.

#include "EngineFlight.h"
#include "FitPictures.h"
#include "LibretroCore.h"
#include "PngBuilder.h"
#include "RomImage.h"

#include <algorithm>
#include <iostream>
#include <random>

namespace {

using namespace RetroButton;

constexpr std::size_t KiB = 1024;

// Writes the map's picture or data files; returns the inputs rom and preview take for it, and
// leaves its VRAM image in map.vram.
struct TMapInputs {
    std::vector<std::string> Rom;
    std::vector<std::string> Preview;
};

TMapInputs Sample(TTempDir& dir) {
    EXPECT_EQ(RunCli({"convert", EngineTrack, "--vram", dir.Path("map.vram")}).ExitCode, 0);
    return {{EngineTrack}, {"--picture", EngineTrack}};
}

// A 1024 x 1024 photograph as fit takes it; rom fits it with fit's defaults, as fit does here.
TMapInputs Photograph(TTempDir& dir) {
    const std::string png = dir.Write("photo.png", EncodeRgbaPng(MakeFitPicture(FitPictureSet()[0])));
    const TCliRun fit =
        RunCli({"fit", png, "--vram", dir.Path("map.vram"), "--palette", dir.Path("map.pal"), "--quiet"});
    EXPECT_EQ(fit.ExitCode, 0) << fit.Err;
    return {{png}, {"--vram", dir.Path("map.vram"), "--palette", dir.Path("map.pal")}};
}

// The worst case: 16,384 cells that all differ, of 256 tiles of noise, so that neither block packs.
TMapInputs Noise(TTempDir& dir) {
    std::vector<std::uint8_t> vram(64 * KiB, 0);
    std::mt19937 random(16384);
    std::generate(vram.begin(), vram.begin() + 32 * KiB,
                  [&] { return static_cast<std::uint8_t>(random() >> 24); });
    const std::string path = dir.Write("map.vram", vram);
    return {{"--vram", path}, {"--vram", path}};
}

struct TMapCase {
    const char* Name;
    TMapInputs (*Make)(TTempDir&);
    std::size_t Goal; // the largest the ROM may be
};

void PrintTo(const TMapCase& c, std::ostream* out) {
    *out << c.Name;
}

class EngineRomStart : public testing::TestWithParam<TMapCase> {};

TEST_P(EngineRomStart, TurnsTheScreenOnWithTheWholeMapInTime) {
    if (!RomProgramAvailable()) GTEST_SKIP() << RomProgramMissingText;
    const TMapCase& c = GetParam();
    TTempDir dir;
    const TMapInputs inputs = c.Make(dir);
    std::vector<std::string> args = {"rom", "--out", dir.Path("map.sfc"), "--quiet"};
    args.insert(args.end(), inputs.Rom.begin(), inputs.Rom.end());
    const TCliRun made = RunCli(args);
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    const std::vector<std::uint8_t> rom = dir.Read("map.sfc");
    std::cout << c.Name << ": ROM of " << rom.size() / KiB << " KiB\n";
    RecordProperty("rom_kib", static_cast<int>(rom.size() / KiB));
    EXPECT_LE(rom.size(), c.Goal);

    REQUIRE_CONSOLE_CORE();
    TLibretroCore& core = *SharedCore();
    ASSERT_TRUE(core.LoadGame(rom));
    // Forced blank shows black: the first frame with any colour is the first the screen shows.
    int on = 0;
    bool shown = false;
    while (!shown && on < EngineStartFrames) {
        core.Run(1);
        ++on;
        const std::vector<std::uint16_t>& pixels = core.Frame().Pixels;
        shown = std::any_of(pixels.begin(), pixels.end(), [](std::uint16_t p) { return p != 0; });
    }
    ASSERT_TRUE(shown) << "the screen is still off " << EngineStartFrames << " frames after reset";
    std::cout << c.Name << ": the screen turns on at frame " << on << " after reset\n";
    RecordProperty("screen_on_frame", on);
    const TEngineView first = EngineViewOfRam(dir, core, "wrap", inputs.Preview);
    const TFrameDifference difference = CompareFrames(LowResolution(core.Frame()), first.Frame);
    EXPECT_EQ(difference.Lines, 0) << "frame " << on << ": first differing line " << difference.First;

    const std::vector<std::uint8_t> image = dir.Read("map.vram");
    const std::span<const std::uint8_t> vram = core.VideoRam();
    ASSERT_EQ(vram.size(), 64 * KiB);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 32 * KiB, vram.begin()));

    core.Run(40, Mask(Up) | Mask(Right));
    core.Run(2);
    const TEngineView flown = EngineViewOfRam(dir, core, "wrap", inputs.Preview);
    EXPECT_NE(flown.Line, first.Line);
    const TFrameDifference after = CompareFrames(LowResolution(core.Frame()), flown.Frame);
    EXPECT_EQ(after.Lines, 0) << "after the flight: first differing line " << after.First << ", "
                              << flown.Line;
}

INSTANTIATE_TEST_SUITE_P(Maps, EngineRomStart,
                         testing::Values(TMapCase{"sample", Sample, 32 * KiB},
                                         TMapCase{"fitted_photograph", Photograph, 64 * KiB},
                                         TMapCase{"noise_16384_cells", Noise, 128 * KiB}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
