/*
 * Runs the converter as a separate process and checks what a user would see: exit code, both
 * output streams and the files left behind. Tests typically build a picture in a temporary folder,
 * pass its path to RunCli and compare the written bytes with those an in-process TMode7Data gives
 * for the same picture. Refusals are checked the other way round: the message must match exactly
 * and files that already existed must keep their bytes. Pictures that must arrive through a pipe
 * go through RunConvertFromPipe, which uses the shell.
 */
#include "BmpBuilder.h"
#include "BmpWriter.h"
#include "ChildProcess.h"
#include "CliRun.h"
#include "Mode7Formats.h"
#include "TempDir.h"
#include "UMode7Data.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// A 1024 x 1024 8-bit picture whose first `distinct` cells in scan order differ from each other
// and every later cell repeats cell 0. Cell k carries k in its first two pixels.
std::vector<std::uint8_t> DistinctCellsPicture(int distinct) {
    TBmpFile bmp;
    bmp.Width = 1024;
    bmp.Height = 1024;
    // All 256 entries differ, and their channels can be worked out by hand from the index, which
    // the palette check in the convert test relies on.
    for (int i = 0; i < 256; ++i)
        bmp.Colors.push_back(BmpColor(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 77));
    bmp.Pixels.assign(1024 * 1024, 7);
    for (int k = 0; k < 128 * 128; ++k) {
        // One byte could tell only 256 cells apart, so the index is split over two pixels: k = 300
        // gives 44 and 1. Every k below 16384 fits, and cells from `distinct` on become copies of
        // cell 0.
        const int content = k < distinct ? k : 0;
        // Cell row times 8 pixel rows of 1024 bytes, plus cell column times 8. Cell 130 is row 1,
        // column 2, so its corner is 8 * 1024 + 16 = 8208.
        const std::size_t corner =
            static_cast<std::size_t>(k / 128 * 8) * 1024 + static_cast<std::size_t>(k % 128 * 8);
        bmp.Pixels[corner] = static_cast<std::uint8_t>(content & 0xFF);
        bmp.Pixels[corner + 1] = static_cast<std::uint8_t>(content >> 8);
    }
    return BuildBmp(bmp);
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The workspace after the window's "picture" import of the same file, for comparison.
TMode7Data Imported(const std::string& path) {
    TMode7Data data;
    // EXPECT and not ASSERT, because gtest's fatal assertions can be used only in functions that
    // return void. After a failed import the caller goes on with whatever data holds.
    EXPECT_EQ(data.ImportPicture(path), TLoadResult::Done);
    return data;
}

// One bad command line and the parts of the answer that depend on it; the test body builds the
// fixed wording around them.
struct TUsageCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Problem; // the line that names what is wrong
    const char* Command; // whose synopsis follows; "" for the converter itself
};

class CliUsage : public ::testing::TestWithParam<TUsageCase> {};

// As GNU tools answer: the problem, the synopsis of the command concerned alone, where to read more.
TEST_P(CliUsage, IsExitCode2WithTheProblemAndTheCommandsSynopsisAndWritesNothing) {
    TTempDir dir;
    // The parameter is const and shared, so the arguments are copied before "@name" is turned into
    // a path. The table cannot hold real paths, since the folder exists only once the test runs.
    std::vector<std::string> args = GetParam().Args;
    for (std::string& arg : args)
        if (arg.rfind('@', 0) == 0) arg = dir.Path(arg.substr(1)); // a file name in the test's folder
    const TCliRun run = RunCli(args);
    const std::string command = GetParam().Command;
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Out, "");
    // For convert this ends in "Usage: tarnwick-cli convert ", and for an empty Command in the
    // general "COMMAND [OPTION]..." form. The problem must come first in the output, right after
    // the program's name.
    const std::string start = std::string("tarnwick-cli: ") + GetParam().Problem + "\nUsage: tarnwick-cli " +
                              (command.empty() ? "COMMAND [OPTION]..." : command + " ");
    EXPECT_EQ(run.Err.rfind(start, 0), 0u) << run.Err;
    const std::string end = "\nTry 'tarnwick-cli " + (command.empty() ? "" : command + " ") + "--help'.\n";
    // Fatal on purpose: the sizes are unsigned, so with a shorter message the subtraction below
    // would wrap and substr would throw.
    ASSERT_GE(run.Err.size(), end.size());
    EXPECT_EQ(run.Err.substr(run.Err.size() - end.size()), end) << run.Err;
    // Not the usage of every command.
    for (const char* other : {"convert PICTURE", "render [--out", "preview --out", "fit PICTURE"})
        if (command.empty() || std::string(other).rfind(command, 0) != 0) {
            // The command's own synopsis is exempt, as "render [--out" begins with "render". The
            // empty command is tested first in the condition, because every string begins with ""
            // and all four checks would be skipped.
            EXPECT_EQ(run.Err.find(other), std::string::npos) << other << " in " << run.Err;
        }
    std::istringstream lines(run.Err);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << line;
    // Many cases name outputs in this folder, so an empty folder shows that the arguments were
    // refused before any output was created. RunCli captures the streams in a folder of its own.
    EXPECT_TRUE(dir.Names().empty());
}

// Name becomes part of the gtest test name, so it must be unique within the table and free of
// spaces and punctuation. "a.bmp" is never created: these mistakes have to be reported without
// opening the picture.
INSTANTIATE_TEST_SUITE_P(
    BadCommandLines, CliUsage,
    ::testing::Values(
        TUsageCase{"NoCommand", {}, "no command given", ""},
        TUsageCase{"UnknownCommand", {"frobnicate"}, "unknown command \"frobnicate\"", ""},
        TUsageCase{"ConvertWithoutPicture", {"convert", "--vram", "@v"}, "convert needs PICTURE", "convert"},
        TUsageCase{"ConvertWithTwoPictures",
                   {"convert", "a.bmp", "b.bmp"},
                   "unexpected argument \"b.bmp\"",
                   "convert"},
        TUsageCase{"UnknownOption",
                   {"convert", "a.bmp", "--vrm", "@v"},
                   "unknown option \"--vrm\" for convert",
                   "convert"},
        TUsageCase{"OptionOfAnotherCommand",
                   {"convert", "a.bmp", "--out", "@o"},
                   "unknown option \"--out\" for convert",
                   "convert"},
        TUsageCase{"ShortFormOfAnotherCommand",
                   {"convert", "a.bmp", "-o", "@o"},
                   "unknown option \"-o\" for convert",
                   "convert"},
        TUsageCase{
            "SwitchWithAttachedValue", {"render", "-qx"}, "unknown option \"-qx\" for render", "render"},
        TUsageCase{"RenderWithoutOut",
                   {"render", "--vram", "@v"},
                   "render needs --out PICTURE.bmp or --tmx MAP.tmx",
                   "render"},
        TUsageCase{"TiledMapToStandardOutput",
                   {"render", "--tmx", "-"},
                   "--tmx writes two files, not standard output",
                   "render"},
        TUsageCase{"TiledMapOfAnotherEnding",
                   {"render", "--tmx", "m.png"},
                   "--tmx writes .tmx, not \"m.png\"",
                   "render"},
        TUsageCase{"ValueMissingAtTheEnd", {"render", "--out"}, "option --out needs PICTURE.bmp", "render"},
        TUsageCase{"ShortValueMissingAtTheEnd", {"render", "-o"}, "option --out needs PICTURE.bmp", "render"},
        TUsageCase{"ValueMissingBeforeAnOption",
                   {"render", "--out", "--vram", "@v"},
                   "option --out needs PICTURE.bmp",
                   "render"},
        TUsageCase{"EmptyValue", {"render", "--out="}, "option --out needs PICTURE.bmp", "render"},
        TUsageCase{
            "OptionTwice", {"render", "--out", "@a", "--out", "@b"}, "option --out given twice", "render"},
        TUsageCase{"OptionTwiceInBothForms",
                   {"render", "-o", "@a", "--out=@b"},
                   "option --out given twice",
                   "render"},
        TUsageCase{
            "BadValue", {"preview", "-o", "@f", "--height", "0"}, "--height must be above 0", "preview"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Help that was asked for is a success on standard output, unlike the usage errors above, which
// use standard error and exit code 2. The search texts also fix the layout: six spaces before
// "--vram" put it in line with the long name after "  -o, ".
TEST(CliHelp, ExplainsEveryCommandAndOptionOnStandardOutput) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {"help"}}) {
        const TCliRun run = RunCli(args);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Err, "");
        for (const char* text :
             {"tarnwick-cli convert PICTURE [--vram FILE] [--tilemap FILE] [--palette FILE]",
              "tarnwick-cli render [--out PICTURE.bmp] [--tmx MAP.tmx] [--vram FILE]\n"
              "                    [--tilemap FILE] [--palette FILE]\n",
              "\n      --vram FILE ", "\n  -o, --out PICTURE.bmp  ", "Exit codes:", "  2  bad usage"})
            EXPECT_NE(run.Out.find(text), std::string::npos) << text;
    }
}

// The short forms do what their long forms do, in every command that has the long form.
TEST(CliShortForms, AreTheLongOnes) {
    // Both runs of a pair write to different files, so that the results can be compared byte for
    // byte after the loop.
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", DistinctCellsPicture(5));
    struct TCase {
        std::vector<std::string> Short;
        std::vector<std::string> Long;
    };
    // The second row covers values attached to the option, "-oFILE" against "--out=FILE". The rows
    // without an output file are compared by exit code and streams alone.
    const TCase cases[] = {
        {{"render", "-o", dir.Path("a.bmp")}, {"render", "--out", dir.Path("b.bmp")}},
        {{"render", "-o" + dir.Path("c.bmp")}, {"render", "--out=" + dir.Path("d.bmp")}},
        {{"fit", picture, "-o", dir.Path("e.bmp")}, {"fit", picture, "--out", dir.Path("f.bmp")}},
        {{"preview", "-o", dir.Path("g.bmp")}, {"preview", "--out", dir.Path("h.bmp")}},
        {{"convert", picture, "-q"}, {"convert", picture, "--quiet"}},
        {{"-V"}, {"--version"}},
        {{"-h"}, {"--help"}},
        {{"convert", "-h"}, {"convert", "--help"}},
    };
    for (const TCase& c : cases) {
        const TCliRun shortRun = RunCli(c.Short);
        const TCliRun longRun = RunCli(c.Long);
        // Success is required first, because two runs failing in the same way would otherwise
        // count as equal.
        EXPECT_EQ(shortRun.ExitCode, 0) << c.Short[0] << shortRun.Err;
        EXPECT_EQ(shortRun.ExitCode, longRun.ExitCode) << c.Short[0];
        // The output names differ within a pair, so equal streams also mean that neither run
        // prints the path it wrote.
        EXPECT_EQ(shortRun.Out, longRun.Out) << c.Short[0];
        EXPECT_EQ(shortRun.Err, longRun.Err) << c.Short[0];
    }
    EXPECT_EQ(dir.Read("a.bmp"), dir.Read("b.bmp"));
    EXPECT_EQ(dir.Read("c.bmp"), dir.Read("d.bmp"));
    EXPECT_EQ(dir.Read("e.bmp"), dir.Read("f.bmp"));
    EXPECT_EQ(dir.Read("g.bmp"), dir.Read("h.bmp"));
}

// Help is read in terminals and manual pages 80 columns wide.
TEST(CliHelp, FitsEightyColumns) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"convert", "--help"},
                                                 {"render", "-h"},
                                                 {"preview", "--help"},
                                                 {"fit", "--help"}}) {
        const TCliRun run = RunCli(args);
        EXPECT_EQ(run.ExitCode, 0) << args[0];
        // getline drops the newline, so 80 counts the characters of the line itself.
        std::istringstream lines(run.Out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST(CliHelp, OfOneCommandShowsItsOptionsEvenWithOtherArguments) {
    // Help wins over the rest of the command line: the VRAM file named here is not in place, and
    // the run must still succeed without complaining about it.
    const TCliRun run = RunCli({"render", "--vram", "missing.bin", "--help"});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out.rfind("tarnwick-cli render [--out PICTURE.bmp]", 0), 0u) << run.Out;
    EXPECT_NE(run.Out.find("--palette FILE"), std::string::npos);
    EXPECT_EQ(run.Out.find("convert PICTURE"), std::string::npos);
}

TEST(CliConvert, WritesExactlyWhatTheWindowsImportWouldSave) {
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", DistinctCellsPicture(40));
    // The three outputs mix "--option value" with "--option=value", so both forms are covered in
    // one run.
    const TCliRun run = RunCli({"convert", picture, "--vram", dir.Path("v.bin"),
                                "--tilemap=" + dir.Path("t.bin"), "--palette", dir.Path("p.bin")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // Cells 0 to 39 are distinct and all later ones repeat cell 0, which leaves 40 tiles.
    EXPECT_EQ(run.Out, "tiles: 40\n");
    EXPECT_EQ(run.Err, "");

    const TMode7Data expected = Imported(picture);
    EXPECT_EQ(dir.Read("v.bin"), EncodeVRAM(expected.Tilemap, expected.Tiles));
    EXPECT_EQ(dir.Read("t.bin"), std::vector<std::uint8_t>(expected.Tilemap.begin(), expected.Tilemap.end()));
    EXPECT_EQ(dir.Read("p.bin"), EncodePalette(expected.Palette));

    // Independently of the import: cells take tiles in order of first occurrence.
    const std::vector<std::uint8_t> tilemap = dir.Read("t.bin");
    // Fatal, so that a wrong tilemap stops at the first bad cell and does not report up to 16384
    // of them.
    for (int k = 0; k < 128 * 128; ++k)
        ASSERT_EQ(tilemap[k], k < 40 ? k : 0) << k;
    const std::vector<std::uint8_t> palette = dir.Read("p.bin");
    // Colour 200 is red 200, green 55, blue 77: 9 << 10 | 6 << 5 | 25.
    EXPECT_EQ(palette[2 * 200], 0xD9);
    // Each channel keeps its upper five bits: 200 / 8 = 25, 55 / 8 = 6, 77 / 8 = 9. That makes
    // 9216 + 192 + 25 = 9433 = 0x24D9, stored low byte first in two bytes per colour, hence the
    // index 2 * 200.
    EXPECT_EQ(palette[2 * 200 + 1], 0x24);
}

TEST(CliConvert, WithoutOutputsOnlyCountsTiles) {
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", DistinctCellsPicture(1));
    const TCliRun run = RunCli({"convert", picture});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out, "tiles: 1\n");
    // The picture itself is the only file left, so no output gets a default name.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"pic.bmp"});
}

struct TOverflowCase {
    int Distinct;
    const char* Warning; // "" when none is due
};

class CliConvertOverflow : public ::testing::TestWithParam<TOverflowCase> {};

TEST_P(CliConvertOverflow, WarnsWithTheNumberOfCellsThatLostTheirTile) {
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", DistinctCellsPicture(GetParam().Distinct));
    const TCliRun run = RunCli({"convert", picture, "--tilemap", dir.Path("t.bin")});
    EXPECT_EQ(run.ExitCode, 0);
    // The count keeps going past the bank's size: with 300 distinct cells it says 300, not 256.
    EXPECT_EQ(run.Out, "tiles: " + std::to_string(GetParam().Distinct) + "\n");
    // The dereference looks at the first character, which is the terminating zero for "", so a
    // case without a warning expects nothing at all on standard error.
    EXPECT_EQ(run.Err, *GetParam().Warning ? "tarnwick-cli: " + picture + ": " + GetParam().Warning : "");
    // One byte for each of the 128 * 128 cells.
    EXPECT_EQ(dir.Read("t.bin").size(), 16384u); // the files are still written
}

// 256 is the last count that fits and 257 the first that does not. Each surplus cell occurs once
// in these pictures, so 300 distinct cells lose 300 - 256 = 44.
INSTANTIATE_TEST_SUITE_P(
    AroundTheBanksSize, CliConvertOverflow,
    ::testing::Values(
        TOverflowCase{256, ""},
        TOverflowCase{257, "warning: 1 cells lost their tile (the bank holds 256 tiles; they show tile 0)\n"},
        TOverflowCase{300,
                      "warning: 44 cells lost their tile (the bank holds 256 tiles; they show tile 0)\n"}),
    [](const auto& info) { return std::to_string(info.param.Distinct); });

TEST(CliConvert, ARefusedPictureIsExitCode1AndWritesNothing) {
    TTempDir dir;
    TBmpFile bmp;
    bmp.BitsPerPixel = 24;
    bmp.PixelData = std::vector<std::uint8_t>{1, 2, 3, 0};
    const std::string picture = dir.Write("deep.bmp", BuildBmp(bmp));
    // An output that exists beforehand shows more than a missing one would: it must be neither
    // emptied nor replaced when the picture is refused.
    const std::string vram = dir.Write("v.bin", Bytes("keep me"));
    const TCliRun run = RunCli({"convert", picture, "--vram", vram});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "tarnwick-cli: " + picture + ": color depth must be 1, 4 or 8 bits per pixel\n");
    EXPECT_EQ(dir.Read(vram), Bytes("keep me"));
}

TEST(CliConvert, SystemErrorsAreExitCode1WithTheSystemsText) {
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", DistinctCellsPicture(3));
    // A directory in the place of an output file makes creating that file fail, whatever rights
    // the user running the tests has.
    std::filesystem::create_directory(dir.Path("folder"));
    // Building the table also writes text.bmp, so that file exists before the first run and
    // belongs in the folder listing at the end.
    struct TCase {
        std::vector<std::string> Args;
        std::string Err;
    } cases[] = {
        {{"convert", dir.Path("none.bmp")},
         "tarnwick-cli: " + dir.Path("none.bmp") + ": Cannot open file \"" + dir.Path("none.bmp") +
             "\". No such file or directory\n"},
        {{"convert", dir.Write("text.bmp", Bytes("just some text, no picture"))},
         "tarnwick-cli: " + dir.Path("text.bmp") + ": Bitmap image is not valid\n"},
        {{"convert", picture, "--vram", dir.Path("folder")},
         "tarnwick-cli: " + dir.Path("folder") + ": Cannot create file \"" + dir.Path("folder") +
             "\". Is a directory\n"},
        {{"convert", picture, "--palette", dir.Path("no/p.bin")},
         "tarnwick-cli: " + dir.Path("no/p.bin") + ": Cannot create file \"" + dir.Path("no/p.bin") +
             "\". No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const TCliRun run = RunCli(c.Args);
        EXPECT_EQ(run.ExitCode, 1) << c.Err;
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(run.Out, ""); // no tile count for a conversion that failed
    }
    // Just the inputs remain: a failed run leaves neither a partial output nor a temporary file.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder", "pic.bmp", "text.bmp"}));
}

TEST(CliConvert, AWritableOutputInAFolderOfAnotherUserIsReplacedInPlace) {
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", DistinctCellsPicture(3));
    std::filesystem::create_directory(dir.Path("locked"));
    const std::string vram = dir.Write("locked/v.bin", Bytes("old"));
    // Anyone may write the file, but the folder allows no new entries, so the converter cannot put
    // a fresh file beside the old one and rename it. The root folder is opened up so that the
    // unprivileged child can reach the picture. The locked folder gets its write permission back
    // after the run, since its entries could not be deleted without it.
    ASSERT_EQ(::chmod(vram.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.Path("locked").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.Root().c_str(), 0755), 0);
    // Root is not held back by permission bits, so the run has to happen without root's rights.
    // Dropping them in a child leaves this process and the later tests as they were. The outcome
    // comes back as a string, to be checked here in the parent.
    const std::string result = RunInChild([&] {
        if (!DropRootPrivileges()) return std::string("cannot drop root");
        const TCliRun run = RunCli({"convert", picture, "--vram", vram});
        return std::to_string(run.ExitCode) + " " + run.Out + run.Err;
    });
    ::chmod(dir.Path("locked").c_str(), 0755);
    EXPECT_EQ(result, "0 tiles: 3\n");
    const TMode7Data expected = Imported(picture);
    EXPECT_EQ(dir.Read(vram), EncodeVRAM(expected.Tilemap, expected.Tiles));
    // One entry means that the file was rewritten and nothing temporary was left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("locked")), {}), 1);
}

TEST(CliConvert, OutputThatCannotBeWrittenIsAFailure) {
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", DistinctCellsPicture(3));
    // Writes to /dev/full fail with "No space left on device". The tile count is all this run has
    // to print, and losing it must already turn the run into a failure.
    const TCliRun run = RunCli({"convert", picture}, "/dev/full");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "tarnwick-cli: standard output: Stream write error: No space left on device\n");
}

// Runs "FEED | tarnwick-cli convert /dev/stdin ARGS" through the shell: the picture comes from a
// pipe, which can only be read from its start and has no size.
TCliRun RunConvertFromPipe(const std::string& feed, const std::string& args) {
    TTempDir capture;
    // feed and args reach the shell exactly as given, so callers put quotes around the paths in
    // them.
    const std::string command = feed + " | '" + TARNWICK_CLI_PATH + "' convert /dev/stdin " + args + " >'" +
                                capture.Path("out") + "' 2>'" + capture.Path("err") + "'";
    // The shell returns the status of a pipeline's last command, here the converter. A failing
    // feed does not show in it.
    const int status = std::system(command.c_str());
    TCliRun run;
    // If the shell was ended by a signal there is no exit code, and ExitCode keeps its -1.
    if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
    const auto out = capture.Read("out");
    const auto err = capture.Read("err");
    run.Out.assign(out.begin(), out.end());
    run.Err.assign(err.begin(), err.end());
    return run;
}

TEST(CliConvert, ReadsAPictureFromAPipe) {
    TTempDir dir;
    // A negative height marks a BMP whose rows are stored top-down, a positive one bottom-up. Both
    // orders have to work from input that cannot seek.
    for (const int height : {1024, -1024}) {
        SCOPED_TRACE(height);
        TBmpFile bmp;
        bmp.Width = 1024;
        bmp.Height = height;
        for (int i = 0; i < 256; ++i)
            bmp.Colors.push_back(BmpColor(static_cast<std::uint8_t>(i), 9, static_cast<std::uint8_t>(i / 2)));
        // i / 8 is constant over the eight pixels of a cell's row and i / 8192 over a row of
        // cells, so a cell depends only on its first value modulo 37 and its cell row modulo 5.
        // That gives at most 37 * 5 = 185 tiles, which fit the bank, so no warning is expected.
        // The largest index is 36 + 4 = 40.
        for (int i = 0; i < 1024 * 1024; ++i)
            bmp.Pixels.push_back(static_cast<std::uint8_t>(i / 8 % 37 + i / 8192 % 5));
        const std::string picture = dir.Write("pic.bmp", BuildBmp(bmp));
        const TCliRun run = RunConvertFromPipe("cat '" + picture + "'", "--vram '" + dir.Path("v.bin") + "'");
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        // The same picture is imported by its path, so the piped run must match an ordinary read
        // of the file.
        const TMode7Data expected = Imported(picture);
        EXPECT_EQ(run.Out, "tiles: " + std::to_string(expected.TileCount) + "\n");
        EXPECT_EQ(dir.Read("v.bin"), EncodeVRAM(expected.Tilemap, expected.Tiles));
    }
}

// A pipe has no end to go by: past what is kept of one, the picture is refused, and the run ends
// although the feed would go on.
TEST(CliConvert, APipeBeyondTheBoundIsRefusedAsTooLarge) {
    TTempDir dir;
    TBmpFile bmp;
    bmp.Width = 1024;
    bmp.Height = 100000; // bottom-up: the rows shown are the last 100 MB of the file
    bmp.Colors = {BmpColor(1, 2, 3)};
    // No pixels are set: the file supplies the headers and the feed adds the zeros. The declared
    // picture needs 1024 * 100000 = 102400000 bytes and the feed offers 200000000, so the refusal
    // cannot come from missing data.
    const std::string header = dir.Write("header.bmp", BuildBmp(bmp));
    const std::string vram = dir.Write("v.bin", Bytes("keep me"));
    const TCliRun run =
        RunConvertFromPipe("{ cat '" + header + "'; head -c 200000000 /dev/zero; }", "--vram '" + vram + "'");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "tarnwick-cli: /dev/stdin: file too large\n");
    EXPECT_EQ(dir.Read(vram), Bytes("keep me"));
}

TEST(CliRender, OfAFreshWorkspaceIsTheInitialMap) {
    TTempDir dir;
    const TCliRun run = RunCli({"render", "--out", dir.Path("map.bmp")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "");
    const TMode7Data fresh;
    EXPECT_EQ(dir.Read("map.bmp"), EncodeBmp8(fresh.MapPicture));
}

TEST(CliRender, RedrawsTheMapFromAWrittenVRAMImageAndPalette) {
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", DistinctCellsPicture(200));
    // Fatal, because the render below reads the two files this run writes.
    ASSERT_EQ(
        RunCli({"convert", picture, "--vram", dir.Path("v.bin"), "--palette", dir.Path("p.bin")}).ExitCode,
        0);
    const TCliRun run = RunCli({"render", "--vram", dir.Path("v.bin"), "--palette", dir.Path("p.bin"),
                                "--out", dir.Path("map.bmp")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;

    // The expected map takes the same detour as the real one. RenderTilemap redraws it from tiles
    // and tilemap, and the palette is read back from the file because writing it dropped the low
    // three bits of each channel; the imported colours would not match.
    TMode7Data expected = Imported(picture);
    expected.RenderTilemap();
    ASSERT_EQ(expected.ReadPaletteFile(dir.Path("p.bin")), TLoadResult::Done);
    expected.ApplyPalette(expected.MapPicture);
    const std::vector<std::uint8_t> map = dir.Read("map.bmp");
    EXPECT_EQ(map, EncodeBmp8(expected.MapPicture));

    // With fewer than 256 distinct cells the drawn map is the picture itself.
    const TMode7Data imported = Imported(picture);
    // Pixels start after 14 + 40 + 256 * 4 = 1078 bytes of headers and colour table. Rows are
    // stored bottom-up, so row y is at 1023 - y, and 1024 bytes need no padding. Only indices are
    // compared, which the palette's rounding does not touch.
    for (int y = 0; y < 1024; ++y)
        ASSERT_TRUE(std::equal(imported.MapPicture.Row(y), imported.MapPicture.Row(y) + 1024,
                               map.begin() + 1078 + (1023 - y) * 1024))
            << "row " << y;
}

TEST(CliRender, LoadsTheTilemapAfterTheVRAMImage) {
    TTempDir dir;
    // The VRAM image carries a tilemap of its own, all 1, while the separate one is all 3. Only
    // tile 3 holds the marked pixel, so the 9 shows up only if a's tiles are kept and b's tilemap
    // replaces a's.
    TMode7Data a, b;
    a.Tiles[64 * 3 + 5] = 9; // tile 3, row 0, column 5
    a.Tilemap.fill(1);
    b.Tilemap.fill(3);
    a.WriteVRAMFile(dir.Path("a.vram"));
    b.WriteTilemapFile(dir.Path("b.tilemap"));
    // --tilemap is given first on purpose: loading in command-line order would let the VRAM image
    // overwrite it.
    const TCliRun run = RunCli({"render", "--tilemap", dir.Path("b.tilemap"), "--vram", dir.Path("a.vram"),
                                "--out", dir.Path("m.bmp")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;

    TMode7Data expected;
    expected.Tiles = a.Tiles;
    expected.Tilemap = b.Tilemap;
    expected.RenderTilemap();
    EXPECT_EQ(dir.Read("m.bmp"), EncodeBmp8(expected.MapPicture));
    // The top row comes last in a bottom-up file, hence 1023 rows past the start of the pixels.
    EXPECT_EQ(dir.Read("m.bmp")[1078 + 1023 * 1024 + 5], 9); // top row, pixel 5
}

TEST(CliRender, AShortFileIsRefusedAndNoPictureIsWritten) {
    TTempDir dir;
    // One byte short of the 256 * 2 = 512 that a full palette takes.
    const std::string palette = dir.Write("p.bin", std::vector<std::uint8_t>(511, 1));
    const std::string out = dir.Write("map.bmp", Bytes("keep me"));
    const TCliRun run = RunCli({"render", "--palette", palette, "--out", out});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "tarnwick-cli: " + palette + ": file too small\n");
    EXPECT_EQ(dir.Read(out), Bytes("keep me"));
}

} // namespace

namespace {

// The shipped samples: one that fits the tile bank, one that overflows it.
TEST(CliSamples, TrackFitsTheBankAndOverflowDoesNot) {
    const TCliRun track = RunCli({"convert", TARNWICK_SAMPLES_DIR "/track.bmp"});
    ASSERT_EQ(track.ExitCode, 0) << track.Err;
    // Checked before the number is read, since substr(7) skips exactly the seven characters of
    // "tiles: ".
    ASSERT_EQ(track.Out.rfind("tiles: ", 0), 0u);
    const int trackTiles = std::stoi(track.Out.substr(7));
    // The lower bound catches a sample reduced to a few tiles. CmdCompress_test.cpp expects
    // exactly 193 for the same picture, so a changed sample has to be updated there too.
    EXPECT_GT(trackTiles, 64);
    EXPECT_LE(trackTiles, 256);
    EXPECT_EQ(track.Err, "");

    const TCliRun overflow = RunCli({"convert", TARNWICK_SAMPLES_DIR "/overflow.bmp"});
    ASSERT_EQ(overflow.ExitCode, 0) << overflow.Err;
    const int overflowTiles = std::stoi(overflow.Out.substr(7));
    // The number in the warning is worked out from the count on standard output, so the two
    // streams have to agree with each other and the sample may change without editing this test.
    EXPECT_GT(overflowTiles, 256);
    // The warning names the picture, so that it can be told apart from another run's under make -j.
    EXPECT_EQ(overflow.Err, "tarnwick-cli: " TARNWICK_SAMPLES_DIR "/overflow.bmp: warning: " +
                                std::to_string(overflowTiles - 256) +
                                " cells lost their tile (the bank holds 256 tiles; they show tile 0)\n");
}

} // namespace
