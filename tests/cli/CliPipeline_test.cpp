// The converter inside pipelines and build tools: "-" for standard input and output, --quiet,
// --version, --strict that leaves the old outputs alone, and messages of our own for every failure.

#include "BmpWriter.h"
#include "CellContents.h"
#include "CliRun.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The cell contents as an 8-bit BMP with every colour distinct.
template <typename Content> Bytes CellPicture(Content contentOf) {
    TIndexedPicture picture;
    // The first byte counts up with the index, so no two of the 256 entries are equal. Entry 10,
    // for example, is {10, 30, 245, 0}.
    for (int i = 0; i < 256; ++i)
        picture.ColorTable[i] = {static_cast<std::uint8_t>(i), 30, static_cast<std::uint8_t>(255 - i), 0};
    DrawCellContents(picture, contentOf);
    return EncodeBmp8(picture);
}

// Gives at most nine different contents, numbered 0 to 8, so a conversion of this picture is
// expected to lose no cell. Column 5, row 10 holds (1 + 10) % 9 = 2, and four neighbouring columns
// share a content.
Bytes FewTiles() {
    return CellPicture([](int column, int row) { return (column / 4 + row) % 9; });
}

// The iterators select the range constructor, so bytes of zero inside captured binary output are
// kept and the whole length is compared.
Bytes ToBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The tests use each entry as the option and, with its two dashes skipped, as a file name:
// "--vram" gives "vram.out".
const char* const OutputOptions[] = {"--vram", "--tilemap", "--palette", "--report"};

TEST(CliVersion, PrintsTheProjectsVersion) {
    for (const char* form : {"--version", "version"}) {
        const TCliRun run = RunCli({form});
        EXPECT_EQ(run.ExitCode, 0) << form;
        // The version, then the copyright and the licence as GNU programs give them.
        EXPECT_EQ(run.Out.substr(0, run.Out.find('\n') + 1),
                  std::string("tarnwick-cli ") + TARNWICK_VERSION + "\n")
            << form;
        // The line break at the front of the searched text ties the match to the start of a line
        // after the first.
        EXPECT_NE(run.Out.find("\nCopyright (C) "), std::string::npos) << run.Out;
        EXPECT_NE(run.Out.find("\nLicense MIT: <https://opensource.org/licenses/MIT>\n"), std::string::npos)
            << run.Out;
        EXPECT_EQ(run.Err, "") << form;
    }
    EXPECT_NE(RunCli({"--help"}).Out.find("--version"), std::string::npos);
}

TEST(CliQuiet, PrintsNothingOnStandardOutputOnSuccess) {
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", FewTiles());
    // The order matters: convert writes the v.bin that render reads next. The flag stands last,
    // first and last again, to show that its position does not count.
    const std::vector<std::string> commands[] = {
        {"convert", picture, "--vram", dir.Path("v.bin"), "--quiet"},
        {"render", "--quiet", "--vram", dir.Path("v.bin"), "--out", dir.Path("map.bmp")},
        {"preview", "--out", dir.Path("frame.bmp"), "--quiet"},
    };
    for (const auto& args : commands) {
        const TCliRun run = RunCli(args);
        EXPECT_EQ(run.ExitCode, 0) << args[0] << ": " << run.Err;
        EXPECT_EQ(run.Out, "") << args[0];
        EXPECT_EQ(run.Err, "") << args[0];
    }
    // Silence alone would also fit a command that did nothing, so the outputs are checked too; the
    // VRAM image has to be the full 64 KiB.
    EXPECT_EQ(dir.Read("v.bin").size(), 65536u);
    EXPECT_FALSE(dir.Read("map.bmp").empty());
    EXPECT_FALSE(dir.Read("frame.bmp").empty());
}

TEST(CliPipeline, APictureFromStandardInputConvertsAsTheFileDoes) {
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", FewTiles());
    const TCliRun fromFile = RunCli({"convert", picture, "--vram", dir.Path("file.vram")});
    // The second argument says where standard output goes, and an empty one keeps it captured in
    // Out. The third is the file fed to standard input.
    const TCliRun fromPipe = RunCli({"convert", "-", "--vram", dir.Path("pipe.vram")}, "", picture);
    ASSERT_EQ(fromFile.ExitCode, 0) << fromFile.Err;
    ASSERT_EQ(fromPipe.ExitCode, 0) << fromPipe.Err;
    // The runs differ in the names of picture and output, so equal text also requires that the
    // count mentions neither.
    EXPECT_EQ(fromPipe.Out, fromFile.Out);
    EXPECT_EQ(fromPipe.Err, "");
    EXPECT_EQ(dir.Read("pipe.vram"), dir.Read("file.vram"));
}

TEST(CliPipeline, EachOutputCanGoToStandardOutputWithTheCountOnStandardError) {
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", FewTiles());
    // One run writes all four outputs to files. Its files are the expected bytes for the
    // single-output runs below, and its standard output is the expected count.
    std::vector<std::string> toFiles = {"convert", picture};
    for (const char* option : OutputOptions)
        toFiles.insert(toFiles.end(), {option, dir.Path(std::string(option + 2) + ".out")});
    const TCliRun reference = RunCli(toFiles);
    ASSERT_EQ(reference.ExitCode, 0) << reference.Err;

    for (const char* option : OutputOptions) {
        for (bool quiet : {false, true}) {
            // Only one output is requested here, while the reference asked for four, so a match
            // also shows that an output does not depend on which others are written.
            std::vector<std::string> args = {"convert", picture, option, "-"};
            if (quiet) args.push_back("--quiet");
            const TCliRun run = RunCli(args);
            EXPECT_EQ(run.ExitCode, 0) << option << ": " << run.Err;
            EXPECT_EQ(ToBytes(run.Out), dir.Read(std::string(option + 2) + ".out")) << option;
            // Once standard output carries data, the count has to move to standard error with its
            // text unchanged, or it would corrupt the bytes in the pipe. With --quiet it
            // disappears altogether.
            EXPECT_EQ(run.Err, quiet ? "" : reference.Out) << option;
        }
    }
    // A converter that took "-" for an ordinary name would leave such a file in the working
    // directory.
    EXPECT_FALSE(std::filesystem::exists("-"));
}

TEST(CliPipeline, TwoOutputsToStandardOutputAreBadUsage) {
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", FewTiles());
    const TCliRun run =
        RunCli({"convert", picture, "--vram", "-", "--tilemap", dir.Path("t.bin"), "--palette", "-"});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Out, "");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the usage text may go on after it.
    EXPECT_EQ(run.Err.rfind("tarnwick-cli: only one output can go to standard output (\"-\")\n"
                            "Usage: tarnwick-cli convert ",
                            0),
              0u)
        << run.Err;
    // The tilemap had a valid path of its own, yet it must not appear: the clash is found before
    // any output is written.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"pic.bmp"});
}

TEST(CliStrict, LostCellsWriteNothingAndLeaveTheOldOutputs) {
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", CellPicture(ThreeHundredContents));
    // The outputs cover three situations: two files that already exist, one that does not, and one
    // on standard output. None of them may change when cells are lost.
    const std::string vram = dir.Write("v.bin", ToBytes("old vram"));
    const std::string report = dir.Write("r.json", ToBytes("old report"));
    const TCliRun run = RunCli({"convert", picture, "--strict", "--vram", vram, "--report", report,
                                "--tilemap", dir.Path("t.bin"), "--palette", "-"});
    // Code 3 keeps lost cells under --strict apart from failed runs (1) and bad usage (2), so a
    // build script can tell them apart.
    EXPECT_EQ(run.ExitCode, 3);
    EXPECT_EQ(run.Out, ""); // the palette did not go out either; the count went to standard error
    EXPECT_NE(run.Err.find("cells lost their tile; nothing was written\n"), std::string::npos) << run.Err;
    EXPECT_EQ(dir.Read(vram), ToBytes("old vram"));
    EXPECT_EQ(dir.Read(report), ToBytes("old report"));
    // The full listing catches more than a new t.bin: a temporary file left behind by the
    // abandoned run would show up here as well.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"pic.bmp", "r.json", "v.bin"}));
}

TEST(CliPipeline, TwoRunsGiveIdenticalBytesAndReport) {
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", CellPicture(ThreeHundredContents));
    TCliRun runs[2];
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        runs[i] = RunCli({"convert", picture, "--vram", dir.Path("v" + n), "--tilemap", dir.Path("t" + n),
                          "--palette", dir.Path("p" + n), "--report", dir.Path("r" + n)});
        // The same picture ends with code 3 under --strict; without that option lost cells do not
        // make the run fail.
        EXPECT_EQ(runs[i].ExitCode, 0) << runs[i].Err;
    }
    EXPECT_EQ(runs[0].Out, runs[1].Out);
    EXPECT_EQ(runs[0].Err, runs[1].Err);
    for (const char* file : {"v", "t", "p", "r"}) {
        // Two empty files would compare equal, so each output must hold something before the
        // comparison means anything.
        EXPECT_FALSE(dir.Read(std::string(file) + "0").empty()) << file;
        EXPECT_EQ(dir.Read(std::string(file) + "0"), dir.Read(std::string(file) + "1")) << file;
    }
}

TEST(CliPipeline, AFailedWriteNamesTheFileAndTheSystemsReason) {
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", FewTiles());
    const std::string vram = dir.Write("v.bin", ToBytes("old vram"));
    // StandardOutput is where the run's standard output is sent, with "" to capture it. On Linux
    // every write to /dev/full fails for lack of space, which gives a repeatable write error
    // without filling a disk.
    struct TCase {
        std::vector<std::string> Args;
        std::string StandardOutput;
        std::string Err;
    } const cases[] = {
        {{"convert", picture, "--vram", vram, "--tilemap", "/dev/full"},
         "",
         "tarnwick-cli: /dev/full: Stream write error: No space left on device\n"},
        {{"convert", picture, "--report", "/dev/full", "--quiet"},
         "",
         "tarnwick-cli: /dev/full: Stream write error: No space left on device\n"},
        {{"convert", picture, "--palette", "-", "--quiet"},
         "/dev/full",
         "tarnwick-cli: standard output: Stream write error: No space left on device\n"},
        {{"render", "--out", "-"},
         "/dev/full",
         "tarnwick-cli: standard output: Stream write error: No space left on device\n"},
    };
    for (const TCase& c : cases) {
        const TCliRun run = RunCli(c.Args, c.StandardOutput);
        EXPECT_EQ(run.ExitCode, 1) << c.Err;
        // The whole text is compared, so the two cases with --quiet also show that the option does
        // not silence errors. Output to "-" has to be reported as "standard output".
        EXPECT_EQ(run.Err, c.Err);
    }
    // The VRAM image was complete, but the run failed: it stays as it was.
    EXPECT_EQ(dir.Read(vram), ToBytes("old vram"));
}

// Every failure of every command: an exit code of 1 or 2 and a message of our own, never the text
// of a C++ library exception.
struct TFailureCase {
    const char* Name;
    std::vector<std::string> Args; // "@name" is a path in the test's folder
    // A leading "@" means a path in the test's folder here too.
    const char* Stdin;             // "" for none
    int ExitCode;
};

class CliFailure : public ::testing::TestWithParam<TFailureCase> {};

TEST_P(CliFailure, IsReportedInOurOwnWords) {
    // The folder holds one good picture, one file of junk and one subfolder. The names none.bmp
    // and no/ used by the cases are deliberately not created, since their absence is the failure
    // under test.
    TTempDir dir;
    dir.Write("pic.bmp", FewTiles());
    dir.Write("junk.bin", ToBytes("no picture, no data"));
    std::filesystem::create_directory(dir.Path("folder"));
    std::vector<std::string> args = GetParam().Args;
    // Only an "@" in the first position is replaced: "@no/v.bin" becomes the test folder's path
    // followed by "/no/v.bin", and other arguments pass unchanged.
    for (std::string& arg : args)
        if (arg.rfind('@', 0) == 0) arg = dir.Path(arg.substr(1));
    // A case without input gets /dev/null, so a command that reads standard input unexpectedly
    // meets its end at once instead of waiting on whatever the test runner has there.
    std::string input = *GetParam().Stdin ? GetParam().Stdin : "/dev/null";
    if (input.rfind('@', 0) == 0) input = dir.Path(input.substr(1));
    const TCliRun run = RunCli(args, "", input);
    EXPECT_EQ(run.ExitCode, GetParam().ExitCode) << run.Err;
    EXPECT_NE(run.Err, "");
    // These are fragments of standard library names, of exception texts and of the message printed
    // when an uncaught exception ends a program.
    for (const char* foreign :
         {"std::", "vector::", "basic_string", "_M_", "bad_alloc", "terminate", "what()"})
        EXPECT_EQ(run.Err.find(foreign), std::string::npos) << run.Err;
}

// /dev/zero never ends, so those cases finish only if the reader stops at a limit of its own. Code
// 1 is for input or output that fails, 2 for a command line that is wrong in itself.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, CliFailure,
    ::testing::Values(
        TFailureCase{"StandardInputPastTheBound", {"convert", "-"}, "/dev/zero", 1},
        TFailureCase{"StandardInputAsAPath", {"convert", "/dev/stdin"}, "/dev/zero", 1},
        TFailureCase{"EmptyStandardInput", {"convert", "-"}, "/dev/null", 1},
        TFailureCase{"JunkOnStandardInput", {"convert", "-"}, "@junk.bin", 1},
        TFailureCase{"MissingPicture", {"convert", "@none.bmp"}, "", 1},
        TFailureCase{"FolderAsPicture", {"convert", "@folder"}, "", 1},
        TFailureCase{"OutputIntoAMissingFolder", {"convert", "@pic.bmp", "--vram", "@no/v.bin"}, "", 1},
        TFailureCase{"OutputOnAFullDevice", {"convert", "@pic.bmp", "--tilemap", "/dev/full"}, "", 1},
        TFailureCase{"QuietAloneStillNeedsAPicture", {"convert", "--quiet"}, "", 2},
        TFailureCase{"RenderFromJunk", {"render", "--vram", "@junk.bin", "--out", "@m.bmp"}, "", 1},
        TFailureCase{"RenderIntoAFolder", {"render", "--out", "@folder"}, "", 1},
        TFailureCase{"RenderFromAFolder", {"render", "--palette", "@folder", "--out", "@m.bmp"}, "", 1},
        TFailureCase{"PreviewOfJunk", {"preview", "--picture", "@junk.bin", "--out", "@f.bmp"}, "", 1},
        TFailureCase{
            "PreviewOfAnEndlessPicture", {"preview", "--picture", "/dev/zero", "--out", "@f.bmp"}, "", 1},
        TFailureCase{"PreviewWithAWordForANumber", {"preview", "--height", "high", "--out", "@f.bmp"}, "", 2},
        TFailureCase{"VersionWithAnArgument", {"version", "extra"}, "", 2}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace

namespace {

// Runs the converter on a terminal of its own (script(1) gives it one) and returns its exit code
// and what the terminal showed.
TToolRun RunOnTerminal(const std::string& arguments) {
    // With -e script returns the command's exit code instead of its own, -q drops its start and
    // end notes, and /dev/null takes the recording. The command goes through a shell, so a path
    // with spaces in the arguments would be split. Standard output and standard error arrive
    // mixed, as a terminal shows them.
    return RunTool({"script", "-qec", std::string(TARNWICK_CLI_PATH) + " " + arguments, "/dev/null"});
}

// Binary data on a terminal only garbles it: refused unless asked for with --force; text is fine.
TEST(CliSafeStreams, BinaryOutputToATerminalNeedsForce) {
    if (!ToolOnPath("script")) GTEST_SKIP() << "script (util-linux) is not installed";
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", FewTiles());
    struct TCase {
        std::string Arguments;
        int ExitCode;
    };
    // The refusals cover convert, render and preview, and --quiet does not lift them. The last two
    // runs need no --force because a report and the count are text.
    const TCase cases[] = {
        {"convert " + picture + " --vram -", 2},
        {"convert " + picture + " --palette - --quiet", 2},
        {"render -o -", 2},
        {"preview --out -", 2},
        {"convert " + picture + " --palette - --force", 0},
        {"render --force -o -", 0},
        {"convert " + picture + " --report -", 0},
        {"convert " + picture, 0},
    };
    for (const TCase& c : cases) {
        const TToolRun run = RunOnTerminal(c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Arguments << ": " << run.Output;
        if (c.ExitCode == 2) {
            // The match stops before the option's name, which differs between cases. It also
            // requires the long form for "-o -", since the dashes are part of the searched text.
            EXPECT_NE(run.Output.find("tarnwick-cli: binary output (--"), std::string::npos) << run.Output;
        }
    }
    // Every case writes to the terminal or only prints the count, so the picture stays the only
    // file.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"pic.bmp"});
}

// A picture output's format follows its name: a name that asks for a format the command does not
// write is refused before anything is read or written.
TEST(CliSafeStreams, AnOutputEndingTheCommandDoesNotWriteIsBadUsage) {
    TTempDir dir;
    const std::string picture = dir.Write("pic.bmp", FewTiles());
    // A dot in a folder's name must not count as an ending: for "with.dot/noending" a search for
    // the last dot in the whole path would find "dot/noending".
    std::filesystem::create_directory(dir.Path("with.dot"));
    struct TCase {
        std::vector<std::string> Args;
        const char* Refused; // the refusal after "tarnwick-cli: ", or "" when written
    };
    // Letter case does not matter, as a.PNG and c.BMP are accepted while x.GIF is refused as
    // typed. A name without an ending is accepted, and so is .hidden, whose leading dot starts no
    // ending. The rom command takes a different set of endings from the picture commands.
    const TCase cases[] = {
        {{"render", "--out", dir.Path("x.gif")}, "--out writes .bmp or .png, not \"@x.gif\""},
        {{"render", "-o", dir.Path("x.GIF")}, "--out writes .bmp or .png, not \"@x.GIF\""},
        {{"preview", "--out=" + dir.Path("x.jpeg")}, "--out writes .bmp or .png, not \"@x.jpeg\""},
        {{"fit", picture, "-o", dir.Path("x.tga")}, "--out writes .bmp or .png, not \"@x.tga\""},
        {{"rom", picture, "-o", dir.Path("x.smc")}, "--out writes .sfc, not \"@x.smc\""},
        {{"render", "--out", dir.Path("a.PNG")}, ""},
        {{"render", "--out", dir.Path("b.bmp")}, ""},
        {{"render", "--out", dir.Path("with.dot/noending")}, ""},
        {{"preview", "--out", dir.Path(".hidden")}, ""},
        {{"fit", picture, "--out", dir.Path("c.BMP")}, ""},
        {{"fit", picture, "--out", dir.Path("d.png")}, ""},
    };
    for (const TCase& c : cases) {
        const TCliRun run = RunCli(c.Args);
        std::string refused = c.Refused;
        // Accepted cases have an empty text without "@", and replacing at npos would throw.
        // Otherwise "@x.gif" becomes the folder's path, a slash and "x.gif".
        if (const std::size_t at = refused.find('@'); at != std::string::npos)
            refused.replace(at, 1, dir.Root() + "/");
        EXPECT_EQ(run.ExitCode, refused.empty() ? 0 : 2) << c.Args[1] << " " << run.Err;
        if (!refused.empty()) {
            // The usage line after the refusal has to be that of the command that was run, which
            // is the first argument.
            EXPECT_EQ(run.Err.rfind("tarnwick-cli: " + refused + "\nUsage: tarnwick-cli " + c.Args[0], 0), 0u)
                << run.Err;
        }
    }
    // No refused x.* name may appear. The file written inside with.dot is not in the list, which
    // holds only the folder's own entries.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{".hidden", "a.PNG", "b.bmp", "c.BMP", "d.png", "pic.bmp",
                                                     "with.dot"}));
}

} // namespace
