// The engine's project as a game developer gets it: `rom --project` writes it, GNU make with the real
// ca65 and ld65 rebuilds it, and the ROM that comes out is the converter's, byte for byte, with a
// header checksum that checksum.sh works out (not one copied from the converter's ROM).
#include "BmpBuilder.h"
#include "CliRun.h"
#include "RomImage.h"
#include "TempDir.h"
#include "ToolRun.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string Sample = TARNWICK_SAMPLES_DIR "/track.bmp";

bool ProjectToolsMissing() {
    return !ToolOnPath("make") || !ToolOnPath("ca65") || !ToolOnPath("ld65");
}

std::uint16_t Word(const std::vector<std::uint8_t>& rom, std::size_t at) {
    return static_cast<std::uint16_t>(rom.at(at) | rom.at(at + 1) << 8);
}

// The header's checksum and complement agree with the sum of the bytes as the header holds them.
void ExpectValidChecksum(const std::vector<std::uint8_t>& rom) {
    std::vector<std::uint8_t> zeroed = rom;
    zeroed.at(RomHeader::Complement) = zeroed.at(RomHeader::Complement + 1) = 0xFF;
    zeroed.at(RomHeader::Checksum) = zeroed.at(RomHeader::Checksum + 1) = 0x00;
    const std::uint16_t sum = RomChecksum(zeroed);
    EXPECT_EQ(Word(rom, RomHeader::Checksum), sum);
    EXPECT_EQ(Word(rom, RomHeader::Complement), static_cast<std::uint16_t>(~sum));
}

// A 24-bit picture of colour ramps, which only fit takes: the ROM then carries a fitted map.
std::vector<std::uint8_t> RampPicture() {
    constexpr int Side = 64;
    TBmpFile bmp;
    bmp.Width = Side;
    bmp.Height = Side;
    bmp.BitsPerPixel = 24;
    std::vector<std::uint8_t> pixels; // blue, green, red; 64 pixels of three bytes need no row padding
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            pixels.push_back(static_cast<std::uint8_t>(x * 4));
            pixels.push_back(static_cast<std::uint8_t>(y * 4));
            pixels.push_back(static_cast<std::uint8_t>((x ^ y) * 4));
        }
    bmp.PixelData = std::move(pixels);
    return BuildBmp(bmp);
}

// A VRAM image of noise, 16,384 distinct cells: neither LZ4 block packs, and the tile pixels' block
// has to go to bank 1.
std::vector<std::uint8_t> NoiseVram() {
    std::vector<std::uint8_t> vram(65536, 0);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < 32768; ++i) {
        state = state * 1103515245u + 12345u;
        vram[i] = static_cast<std::uint8_t>(state >> 24);
    }
    return vram;
}

enum class TProjectMap { Sample, Ramp, Noise };

struct TProjectCase {
    const char* Name;
    TProjectMap Map;
    std::vector<std::string> Args; // after the picture and the outputs
};

class EngineProject : public testing::TestWithParam<TProjectCase> {};

TEST_P(EngineProject, RebuildsTheConvertersRomByteForByte) {
    if (!RomProgramAvailable()) GTEST_SKIP() << RomProgramMissingText;
    if (ProjectToolsMissing()) GTEST_SKIP() << "make or cc65 is not installed (scripts/setup)";
    TTempDir dir;
    std::vector<std::string> args = {"rom", "--out", dir.Path("game.sfc"), "--project", dir.Path("proj")};
    switch (GetParam().Map) {
    case TProjectMap::Sample:
        args.push_back(Sample);
        break;
    case TProjectMap::Ramp:
        args.push_back(dir.Write("ramp.bmp", RampPicture()));
        break;
    case TProjectMap::Noise:
        args.insert(args.end(), {"--vram", dir.Write("noise.vram", NoiseVram())});
        break;
    }
    args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
    const TCliRun run = RunCli(args);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;

    const TToolRun made = RunTool({"make", "-C", dir.Path("proj")});
    ASSERT_EQ(made.ExitCode, 0) << made.Output;
    const std::vector<std::uint8_t> converted = dir.Read("game.sfc");
    const std::vector<std::uint8_t> rebuilt = dir.Read("proj/game.sfc");
    EXPECT_TRUE(rebuilt == converted) << "the rebuilt ROM differs from the converter's";
    ExpectValidChecksum(rebuilt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineProject,
    testing::Values(TProjectCase{"wrap", TProjectMap::Sample, {}},
                    TProjectCase{"transparent_turned_and_moved",
                                 TProjectMap::Sample,
                                 {"--over", "transparent", "--turn-time", "1.5", "--angle", "123.4",
                                  "--height", "37.5", "--horizon", "100", "--x", "-300.25", "--y", "1500"}},
                    // A title with the characters a ca65 string cannot hold as they are.
                    TProjectCase{"tile0_quoted_title",
                                 TProjectMap::Sample,
                                 {"--over", "tile0", "--title", "Say \"hi\" \\o/"}},
                    TProjectCase{"fitted_picture", TProjectMap::Ramp, {"--turn-time", "9"}},
                    TProjectCase{"map_in_two_banks", TProjectMap::Noise, {}}),
    [](const testing::TestParamInfo<TProjectCase>& info) { return info.param.Name; });

// A developer's change rebuilds into a ROM whose checksum fits the new bytes: the value changed in
// map.inc reaches its place in the program, and nothing else changes but the checksum.
TEST(EngineProjectChange, RebuildsWithTheChangedValueAndAFreshChecksum) {
    if (!RomProgramAvailable()) GTEST_SKIP() << RomProgramMissingText;
    if (ProjectToolsMissing()) GTEST_SKIP() << "make or cc65 is not installed (scripts/setup)";
    TTempDir dir;
    const TCliRun run = RunCli({"rom", Sample, "--out", dir.Path("game.sfc"), "--project", dir.Path("proj"),
                                "--turn-time", "4", "--quiet"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    std::vector<std::uint8_t> inc = dir.Read("proj/map.inc");
    std::string text(inc.begin(), inc.end());
    const std::string from = "MAP_TURN_STEP     = $0111";
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, from.size(), "MAP_TURN_STEP     = $0444");
    dir.Write("proj/map.inc", std::vector<std::uint8_t>(text.begin(), text.end()));

    const TToolRun made = RunTool({"make", "-C", dir.Path("proj")});
    ASSERT_EQ(made.ExitCode, 0) << made.Output;
    const std::vector<std::uint8_t> converted = dir.Read("game.sfc");
    const std::vector<std::uint8_t> rebuilt = dir.Read("proj/game.sfc");
    ASSERT_EQ(rebuilt.size(), converted.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < rebuilt.size(); ++i)
        if (rebuilt[i] != converted[i] && (i < RomHeader::Complement || i >= RomHeader::Checksum + 2))
            changed.push_back(i);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[1], changed[0] + 1);
    EXPECT_EQ(Word(converted, changed[0]), 0x0111);
    EXPECT_EQ(Word(rebuilt, changed[0]), 0x0444);
    EXPECT_NE(Word(rebuilt, RomHeader::Checksum), Word(converted, RomHeader::Checksum));
    ExpectValidChecksum(rebuilt);
}

} // namespace
