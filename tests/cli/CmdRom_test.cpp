#include "BmpBuilder.h"
#include "CliRun.h"
#include "RomImage.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string Sample = TARNWICK_SAMPLES_DIR "/track.bmp";

std::string Title(const std::vector<std::uint8_t>& rom) {
    if (rom.size() < RomHeader::Title + RomHeader::TitleLength) return {};
    return {rom.begin() + RomHeader::Title, rom.begin() + RomHeader::Title + RomHeader::TitleLength};
}

// A 24-bit BMP, which only fit takes; rows bottom first, each padded to four bytes.
std::vector<std::uint8_t> TrueColourBmp(int width, int height, std::vector<std::uint8_t> pixelData) {
    TBmpFile bmp;
    bmp.Width = width;
    bmp.Height = height;
    bmp.BitsPerPixel = 24;
    bmp.PixelData = std::move(pixelData);
    return BuildBmp(bmp);
}

struct TUsageCase {
    const char* Name;
    std::vector<std::string> Args; // after "rom"; "OUT" stands for the ROM's path, "PROJECT" for a folder
};

class RomUsage : public testing::TestWithParam<TUsageCase> {};

TEST_P(RomUsage, IsRefusedBeforeAnythingIsWritten) {
    TTempDir dir;
    std::vector<std::string> args = {"rom"};
    for (const std::string& arg : GetParam().Args)
        args.push_back(arg == "OUT" ? dir.Path("game.sfc") : arg == "PROJECT" ? dir.Path("project") : arg);
    const TCliRun run = RunCli(args);
    EXPECT_EQ(run.ExitCode, 2) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("game.sfc")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("project")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RomUsage,
    testing::Values(TUsageCase{"nothing_to_show", {"--out", "OUT"}},
                    TUsageCase{"picture_and_data_files", {Sample, "--vram", Sample, "--out", "OUT"}},
                    TUsageCase{"no_out", {Sample}},
                    TUsageCase{"no_headings", {Sample, "--out", "OUT", "--headings", "0"}},
                    TUsageCase{"too_many_headings", {Sample, "--out", "OUT", "--headings", "257"}},
                    TUsageCase{"part_of_a_heading", {Sample, "--out", "OUT", "--headings", "1.5"}},
                    TUsageCase{"beyond_the_registers", {Sample, "--out", "OUT", "--x", "2048"}},
                    TUsageCase{"below_the_registers", {Sample, "--out", "OUT", "--y", "-2049"}},
                    TUsageCase{"two_pictures", {Sample, Sample, "--out", "OUT"}},
                    TUsageCase{"project_of_the_table_flight",
                               {Sample, "--out", "OUT", "--headings", "8", "--project", "PROJECT"}}),
    [](const testing::TestParamInfo<TUsageCase>& info) { return info.param.Name; });

TEST(CmdRom, TakesThePicturesNameAsTitleAndPrintsTheTileCount) {
    if (!RomProgramAvailable()) GTEST_SKIP() << RomProgramMissingText;
    TTempDir dir;
    const TCliRun run = RunCli({"rom", Sample, "--out", dir.Path("game.sfc")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "tiles: 193\n");
    const std::vector<std::uint8_t> rom = dir.Read("game.sfc");
    EXPECT_EQ(rom.size(), 32u * 1024); // the engine's flight: program and the packed map in one bank
    EXPECT_EQ(Title(rom), "TRACK                ");
}

TEST(CmdRom, TitlesDataFilesTarnwickUnlessTold) {
    if (!RomProgramAvailable()) GTEST_SKIP() << RomProgramMissingText;
    TTempDir dir;
    ASSERT_EQ(
        RunCli({"convert", Sample, "--vram", dir.Path("t.vram"), "--palette", dir.Path("t.pal")}).ExitCode,
        0);
    const TCliRun plain = RunCli({"rom", "--vram", dir.Path("t.vram"), "--palette", dir.Path("t.pal"),
                                  "--out", dir.Path("a.sfc"), "--headings", "8"});
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err;
    EXPECT_EQ(plain.Out, "");
    EXPECT_EQ(Title(dir.Read("a.sfc")), "TARNWICK             ");
    const TCliRun titled = RunCli({"rom", "--vram", dir.Path("t.vram"), "--out", dir.Path("b.sfc"), "--title",
                                   "Island race", "--quiet"});
    ASSERT_EQ(titled.ExitCode, 0) << titled.Err;
    EXPECT_EQ(Title(dir.Read("b.sfc")), "ISLAND RACE          ");
}

TEST(CmdRom, FitsAPictureThatOnlyFitTakes) {
    if (!RomProgramAvailable()) GTEST_SKIP() << RomProgramMissingText;
    TTempDir dir;
    dir.Write("true.bmp", TrueColourBmp(2, 2, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}));
    const TCliRun run = RunCli({"rom", dir.Path("true.bmp"), "--out", dir.Path("game.sfc")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_TRUE(std::regex_match(run.Out, std::regex("tiles: \\d+ colours: \\d+ psnr: .+\n"))) << run.Out;
    EXPECT_EQ(Title(dir.Read("game.sfc")), "TRUE                 ");
}

// A terabyte of hole after the picture could not even be held: the picture is read only as far as
// it is used, whether the import takes it or it is fitted.
TEST(CmdRom, ReadsAPictureFollowedByAHugeHoleOnlyAsFarAsItNeeds) {
    if (!RomProgramAvailable()) GTEST_SKIP() << RomProgramMissingText;
    TTempDir dir;
    const std::vector<std::uint8_t> pictures[] = {dir.Read(Sample), TrueColourBmp(1, 1, {0, 0, 255, 0})};
    for (const std::vector<std::uint8_t>& picture : pictures) {
        const std::string path = dir.Write("holed.bmp", picture);
        if (::truncate(path.c_str(), off_t{1} << 40) != 0)
            GTEST_SKIP() << "the file system takes no terabyte-long file";
        const TCliRun run = RunCli({"rom", path, "--out", dir.Path("game.sfc")});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(Title(dir.Read("game.sfc")), "HOLED                ");
    }
}

TEST(CmdRom, ReportsAPictureItCannotRead) {
    TTempDir dir;
    const TCliRun run = RunCli({"rom", dir.Path("missing.bmp"), "--out", dir.Path("game.sfc")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("missing.bmp"), std::string::npos) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("game.sfc")));
}

} // namespace

// FNV-1a of the whole image: the table-driven ROMs stay those the program wrote before the engine.
std::uint64_t Fingerprint(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const std::uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x100000001b3u;
    return hash;
}

TEST(CmdRom, WritesTheTableDrivenFlightWithHeadingsByteForByteAsBefore) {
    if (!RomProgramAvailable()) GTEST_SKIP() << RomProgramMissingText;
    TTempDir dir;
    struct TCase {
        std::vector<std::string> Options;
        std::uint64_t Fingerprint;
    };
    for (const TCase& c :
         {TCase{{"--headings", "64"}, 0xec5debac8a213743u},
          TCase{{"--headings", "16", "--angle", "30", "--over", "tile0"}, 0x64fd6450e74fe668u}}) {
        std::vector<std::string> args = {"rom", Sample, "--out", dir.Path("old.sfc")};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        ASSERT_EQ(RunCli(args).ExitCode, 0);
        EXPECT_EQ(Fingerprint(dir.Read("old.sfc")), c.Fingerprint) << c.Options[1];
    }
}

TEST(CmdRom, EngineFlightTakesTheTurnTimeAndRefusesWhatTheEngineCannotHold) {
    if (!RomProgramAvailable()) GTEST_SKIP() << RomProgramMissingText;
    TTempDir dir;
    ASSERT_EQ(RunCli({"rom", Sample, "--out", dir.Path("a.sfc"), "--turn-time", "2"}).ExitCode, 0);
    ASSERT_EQ(RunCli({"rom", Sample, "--out", dir.Path("b.sfc")}).ExitCode, 0);
    EXPECT_NE(dir.Read("a.sfc"), dir.Read("b.sfc"));
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--turn-time", "0"},
                                                {"--turn-time", "2", "--headings", "8"},
                                                {"--height", "600"},
                                                {"--height", "3"}}) {
        std::vector<std::string> args = {"rom", Sample, "--out", dir.Path("c.sfc")};
        args.insert(args.end(), bad.begin(), bad.end());
        const TCliRun run = RunCli(args);
        EXPECT_NE(run.ExitCode, 0) << bad[0];
        EXPECT_FALSE(std::filesystem::exists(dir.Path("c.sfc"))) << bad[0];
    }
}

// The project goes into a new or empty folder only: no file of the user's is ever replaced, and a
// refused project leaves the ROM unwritten too.
TEST(CmdRom, WritesTheProjectOnlyIntoANewOrEmptyFolder) {
    if (!RomProgramAvailable()) GTEST_SKIP() << RomProgramMissingText;
    TTempDir dir;
    std::filesystem::create_directory(dir.Path("empty"));
    const TCliRun empty = RunCli({"rom", Sample, "--out", dir.Path("a.sfc"), "--project", dir.Path("empty")});
    ASSERT_EQ(empty.ExitCode, 0) << empty.Err;
    EXPECT_TRUE(std::filesystem::exists(dir.Path("empty/Makefile")));
    EXPECT_TRUE(std::filesystem::exists(dir.Path("empty/fly.s")));

    const std::vector<std::uint8_t> mine = {'m', 'i', 'n', 'e'};
    std::filesystem::create_directory(dir.Path("used"));
    dir.Write("used/Makefile", mine);
    dir.Write("plain", mine);
    struct TRefusal {
        std::string Project;
        std::string Says;
    };
    for (const TRefusal& refusal : {TRefusal{dir.Path("used"), "The folder holds files already"},
                                    TRefusal{dir.Path("plain"), "A file of that name exists"},
                                    TRefusal{dir.Path("missing/below"), "No such file or directory"}}) {
        const TCliRun run = RunCli({"rom", Sample, "--out", dir.Path("b.sfc"), "--project", refusal.Project});
        EXPECT_EQ(run.ExitCode, 1) << refusal.Project;
        EXPECT_NE(run.Err.find("Cannot create folder \"" + refusal.Project + "\". " + refusal.Says),
                  std::string::npos)
            << run.Err;
        EXPECT_FALSE(std::filesystem::exists(dir.Path("b.sfc"))) << refusal.Project;
    }
    EXPECT_EQ(dir.Read("used/Makefile"), mine);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("used")),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_EQ(dir.Read("plain"), mine);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("missing")));
}

TEST(CmdRom, RefusesARomNamedAsAFileOfItsProject) {
    if (!RomProgramAvailable()) GTEST_SKIP() << RomProgramMissingText;
    TTempDir dir;
    const TCliRun run =
        RunCli({"rom", Sample, "--out", dir.Path("proj/Makefile"), "--project", dir.Path("proj")});
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    EXPECT_NE(run.Err.find("It is the project's Makefile as well"), std::string::npos) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("proj")));
}
