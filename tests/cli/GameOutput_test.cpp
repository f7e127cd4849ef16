#include "CliRun.h"
#include "HdmaFormats.h"
#include "IncludeFile.h"
#include "Mode7Camera.h"
#include "PngWriter.h"
#include "SourceText.h"
#include "TempDir.h"
#include "UMode7Data.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string Sample = TARNWICK_SAMPLES_DIR "/track.bmp";

const TMode7Camera SomeCamera{
    .X = 400, .Y = 620, .Height = 24, .Angle = 15, .Horizon = 70, .FieldOfView = 70};

std::vector<std::string> CameraArguments(const TMode7Camera& c) {
    return {"--x",       std::to_string(c.X),       "--y",     std::to_string(c.Y),
            "--height",  std::to_string(c.Height),  "--angle", std::to_string(c.Angle),
            "--horizon", std::to_string(c.Horizon), "--fov",   std::to_string(c.FieldOfView)};
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What --hdma must write for a format and a heading count (0: the one camera).
struct THdmaCase {
    const char* Name;
    const char* Format; // nullptr: the option left out
    const char* File;
    int Headings;
    TScreenOver Over;
    const char* OverName;
};

void PrintTo(const THdmaCase& c, std::ostream* out) {
    *out << c.Name;
}

class CliHdma : public ::testing::TestWithParam<THdmaCase> {};

// The file holds the set the core makes for the same camera, in the format asked for, with symbols
// named after the file; --out draws the camera, or its first heading for a set.
TEST_P(CliHdma, WritesTheSetInTheFormatAskedFor) {
    const THdmaCase& c = GetParam();
    TTempDir dir;
    std::vector<std::string> args = {"preview",   "--out",  dir.Path("frame.png"),
                                     "--picture", Sample,   "--over",
                                     c.OverName,  "--hdma", dir.Path(c.File)};
    if (c.Format) args = Join(args, {"--hdma-format", c.Format});
    if (c.Headings) args = Join(args, {"--headings", std::to_string(c.Headings)});
    const TCliRun run = RunCli(Join(args, CameraArguments(SomeCamera)));
    ASSERT_EQ(run.ExitCode, 0) << run.Err;

    TMode7Camera shown = SomeCamera;
    THdmaSet set{{CameraLines(SomeCamera).Lines}, false, c.Over};
    if (c.Headings) {
        int saturated = 0;
        set = HeadingSet(SomeCamera, c.Headings, c.Over, saturated);
        shown.Angle = 0;
    }
    const THdmaFormat format = c.Format ? *HdmaFormatByName(c.Format) : THdmaFormat::Raw;
    EXPECT_EQ(dir.Read(c.File), EncodeHdmaSet(set, format, SourceSymbol(c.File)));

    TMode7Data data;
    ASSERT_EQ(data.ImportPicture(Sample), TLoadResult::Done);
    TIndexedPicture frame;
    RenderCameraFrame(data, shown, c.Over, frame);
    EXPECT_EQ(dir.Read("frame.png"), EncodePng8(frame));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CliHdma,
    ::testing::Values(THdmaCase{"raw_by_default", nullptr, "m.bin", 0, TScreenOver::Wrap, "wrap"},
                      THdmaCase{"hdma", "hdma", "m.hdma", 0, TScreenOver::Wrap, "wrap"},
                      THdmaCase{"ca65", "ca65", "track 1.s", 0, TScreenOver::Transparent, "transparent"},
                      THdmaCase{"wla", "wla", "m.asm", 0, TScreenOver::Tile0, "tile0"},
                      THdmaCase{"c", "c", "m.c", 0, TScreenOver::Wrap, "wrap"},
                      THdmaCase{"raw_headings", "raw", "m.bin", 3, TScreenOver::Wrap, "wrap"},
                      THdmaCase{"hdma_headings", "hdma", "m.hdma", 5, TScreenOver::Wrap, "wrap"},
                      THdmaCase{"ca65_headings", "ca65", "set.s", 2, TScreenOver::Tile0, "tile0"},
                      THdmaCase{"c_headings_256", "c", "set.c", 256, TScreenOver::Wrap, "wrap"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Raw heading sets lie back to back, as the help says: set k at k * 1,792, the raw tables of the
// camera turned to heading k, with no padding at 32 KiB.
TEST(CliHdma, RawHeadingSetsLieBackToBack) {
    TTempDir dir;
    constexpr int Headings = 19; // 19 sets cross 32 KiB
    const TCliRun run = RunCli(Join({"preview", "--out", dir.Path("f.bmp"), "--hdma", dir.Path("m.bin"),
                                     "--headings", std::to_string(Headings)},
                                    CameraArguments(SomeCamera)));
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<std::uint8_t> file = dir.Read("m.bin");
    constexpr std::size_t SetBytes = 1792;
    ASSERT_EQ(file.size(), Headings * SetBytes);
    for (int k : {0, 7, 18}) {
        TMode7Camera turned = SomeCamera;
        turned.Angle = HeadingAngle(k, Headings);
        const THdmaSet one{{CameraLines(turned).Lines}, false, TScreenOver::Wrap};
        const std::vector<std::uint8_t> expected = EncodeHdmaSet(one, THdmaFormat::Raw, "m");
        EXPECT_TRUE(
            std::equal(expected.begin(), expected.end(), file.begin() + static_cast<long>(k * SetBytes)))
            << "heading " << k;
    }
}

struct TBadUsage {
    const char* Name;
    std::vector<std::string> Arguments;
    const char* Named;
};

void PrintTo(const TBadUsage& c, std::ostream* out) {
    *out << c.Name;
}

class CliHdmaUsage : public ::testing::TestWithParam<TBadUsage> {};

// Bad usage is found before anything is written: exit code 2, the option named.
TEST_P(CliHdmaUsage, IsRefusedBeforeAnythingIsWritten) {
    const TBadUsage& c = GetParam();
    TTempDir dir;
    std::vector<std::string> args = c.Arguments;
    for (std::string& arg : args)
        if (arg.rfind("out.", 0) == 0) arg = dir.Path(arg);
    const TCliRun run = RunCli(args);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find(c.Named), std::string::npos) << run.Err;
    EXPECT_TRUE(dir.Names().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliHdmaUsage,
    ::testing::Values(
        TBadUsage{"unknown_format",
                  {"preview", "--out", "out.bmp", "--hdma", "out.s", "--hdma-format", "nasm"},
                  "--hdma-format"},
        TBadUsage{
            "format_without_file", {"preview", "--out", "out.bmp", "--hdma-format", "ca65"}, "--hdma FILE"},
        TBadUsage{"headings_without_file", {"preview", "--out", "out.bmp", "--headings", "4"}, "--hdma FILE"},
        TBadUsage{"headings_zero",
                  {"preview", "--out", "out.bmp", "--hdma", "out.h", "--headings", "0"},
                  "--headings"},
        TBadUsage{"headings_257",
                  {"preview", "--out", "out.bmp", "--hdma", "out.h", "--headings", "257"},
                  "--headings"},
        TBadUsage{"headings_fraction",
                  {"preview", "--out", "out.bmp", "--hdma", "out.h", "--headings", "2.5"},
                  "--headings"},
        TBadUsage{"include_unknown_ending",
                  {"convert", Sample, "--vram", "out.vram", "--include", "out.txt"},
                  "--include"},
        TBadUsage{"include_of_a_quoted_name",
                  {"convert", Sample, "--palette", "out.\"x\".pal", "--include", "out.inc"},
                  "--palette"}),
    [](const auto& info) { return std::string(info.param.Name); });

// render writes the map as a palette PNG in console colours when the name ends in .png.
TEST(CliRender, PngNameGivesThePngOfTheMap) {
    TTempDir dir;
    TMode7Data data;
    ASSERT_EQ(data.ImportPicture(Sample), TLoadResult::Done);
    data.WriteVRAMFile(dir.Path("t.vram"));
    data.WritePaletteFile(dir.Path("t.pal"));
    const TCliRun run = RunCli({"render", "--out", dir.Path("map.png"), "--vram", dir.Path("t.vram"),
                                "--palette", dir.Path("t.pal")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    TMode7Data expected;
    ASSERT_EQ(expected.ReadVRAMFile(dir.Path("t.vram")), TLoadResult::Done);
    ASSERT_EQ(expected.ReadPaletteFile(dir.Path("t.pal")), TLoadResult::Done);
    expected.RenderTilemap();
    expected.ApplyPalette(expected.MapPicture);
    EXPECT_EQ(dir.Read("map.png"), EncodePng8(expected.MapPicture));
}

// convert --include names the files it wrote, relative to the include file, with the tile count.
TEST(CliConvertInclude, NamesTheFilesWrittenWithTheirSizesAndTheTileCount) {
    TTempDir dir;
    std::filesystem::create_directories(dir.Path("src"));
    const TCliRun run = RunCli({"convert", Sample, "--vram", dir.Path("track.vram"), "--palette",
                                dir.Path("track.pal"), "--include", dir.Path("src/track.inc")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    TMode7Data data;
    ASSERT_EQ(data.ImportPicture(Sample), TLoadResult::Done);
    EXPECT_EQ(run.Out, "tiles: " + std::to_string(data.TileCount) + "\n");
    const std::vector<TIncludedBinary> binaries = {{"vram", dir.Path("track.vram"), 65536},
                                                   {"palette", dir.Path("track.pal"), 512}};
    const std::string expected =
        IncludeFileText(dir.Path("src/track.inc"), TSourceLanguage::Ca65, binaries, data.TileCount);
    const std::vector<std::uint8_t> written = dir.Read("src/track.inc");
    EXPECT_EQ(std::string(written.begin(), written.end()), expected);
    EXPECT_NE(expected.find(".incbin \"../track.vram\", 0, 32768"), std::string::npos) << expected;
}

} // namespace
