// What the converter's messages say about a file: a name with control characters stays on one line,
// quoted as GNU tools quote it, and a picture is sent to fit only when fit reads it.

#include "CliRun.h"
#include "PngBuilder.h"
#include "TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct TNameCase {
    const char* Name;
    std::string File;  // in the run's folder
    std::string Shown; // how messages show it, the folder as "@"
};

void PrintTo(const TNameCase& c, std::ostream* out) {
    *out << c.Name;
}

class CliControlName : public testing::TestWithParam<TNameCase> {};

TEST_P(CliControlName, IsQuotedOnOneLine) {
    const TNameCase& c = GetParam();
    TTempDir dir;
    const std::string missing = dir.Path(c.File);
    std::string shown = c.Shown;
    shown.replace(shown.find('@'), 1, dir.Root());

    // A picture that is not there: named as typed and in the system's message.
    const TCliRun run = RunCli({"convert", missing, "--vram", dir.Path("v.bin")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err,
              "tarnwick-cli: " + shown + ": Cannot open file " + shown + ". No such file or directory\n");

    // Bad usage names it the same way.
    const TCliRun clash = RunCli({"convert", dir.Path("in.bmp"), "--vram", missing, "--palette", missing});
    EXPECT_EQ(clash.ExitCode, 2);
    EXPECT_EQ(clash.Err.substr(0, clash.Err.find('\n')),
              "tarnwick-cli: --palette " + shown + " is the same file as --vram");
}

INSTANTIATE_TEST_SUITE_P(Names, CliControlName,
                         testing::Values(TNameCase{"line_break", "a\nb.bmp", "'@/a'$'\\n''b.bmp'"},
                                         TNameCase{"tab_and_escape", "t\t\x1b.bmp", "'@/t'$'\\t\\033''.bmp'"},
                                         TNameCase{"ends_in_a_break", "end\n", "'@/end'$'\\n'"},
                                         TNameCase{"quote_and_break", "it's\r", "'@/it'\\''s'$'\\r'"}),
                         [](const testing::TestParamInfo<TNameCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST(CliNames, APlainNameIsShownAsTyped) {
    TTempDir dir;
    const std::string missing = dir.Path("plain name.bmp");
    const TCliRun run = RunCli({"convert", missing, "--vram", dir.Path("v.bin")});
    EXPECT_EQ(run.Err, "tarnwick-cli: " + missing + ": Cannot open file \"" + missing +
                           "\". No such file or directory\n");
    EXPECT_EQ(Lines(run.Err), 1u);
}

// A true-colour PNG whose pixel data is damaged: its header says true colour, its data ends early.
std::vector<std::uint8_t> DamagedRgbPng() {
    TPngFile png;
    png.Width = 64;
    png.Height = 64;
    png.RawScanlines.assign(100, 0);
    return BuildPng(png);
}

std::vector<std::uint8_t> RgbPng() {
    TPngFile png;
    png.Width = 9;
    png.Height = 9;
    for (int i = 0; i < 9 * 9 * 3; ++i)
        png.Samples.push_back(static_cast<std::uint16_t>(i * 13 % 256));
    return BuildPng(png);
}

TEST(CliConvert, SendsATrueColourPictureToFitOnlyWhenFitTakesIt) {
    TTempDir dir;
    const std::string damaged = dir.Write("damaged.png", DamagedRgbPng());
    const TCliRun convert = RunCli({"convert", damaged, "--vram", dir.Path("v.bin")});
    const TCliRun fit = RunCli({"fit", damaged, "--vram", dir.Path("v.bin")});
    EXPECT_EQ(convert.ExitCode, 1);
    EXPECT_EQ(fit.ExitCode, 1);
    EXPECT_EQ(convert.Err.find("fit"), std::string::npos) << convert.Err;
    // Both refuse it for what is wrong with it.
    EXPECT_EQ(convert.Err, fit.Err);
    EXPECT_EQ(Lines(convert.Err), 1u);

    const std::string good = dir.Write("good.png", RgbPng());
    const TCliRun sent = RunCli({"convert", good, "--vram", dir.Path("v.bin")});
    EXPECT_EQ(sent.ExitCode, 1);
    EXPECT_NE(sent.Err.find("\"tarnwick-cli fit\" takes it"), std::string::npos) << sent.Err;
    EXPECT_EQ(RunCli({"fit", good, "--vram", dir.Path("v.bin")}).ExitCode, 0);
}

} // namespace
