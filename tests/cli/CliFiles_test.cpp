// How every command treats the files it is given: outputs that would destroy an input or each
// other, "-" for the standard streams, outputs put in place together, and hostile PNG pictures.

#include "BmpBuilder.h"
#include "CliRun.h"
#include "PngBuilder.h"
#include "TempDir.h"
#include "UMode7Data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A 16 x 16 indexed picture in runs of five equal pixels. Since 16 is no multiple of 5 the runs
// shift from row to row: pixel 4 has index 0, pixel 5 index 1, and the second row starts at pixel
// 16 with 16 / 5 % 4 = 3. The four colours differ only in the first channel: 0, 60, 120 and 180.
std::vector<std::uint8_t> SmallBmp() {
    TBmpFile bmp;
    bmp.Width = 16;
    bmp.Height = 16;
    bmp.ColorCount = 4;
    for (int i = 0; i < 4; ++i)
        bmp.Colors.push_back(BmpColor(static_cast<std::uint8_t>(i * 60), 9, 200));
    for (int i = 0; i < 256; ++i)
        bmp.Pixels.push_back(static_cast<std::uint8_t>(i / 5 % 4));
    return BuildBmp(bmp);
}

// An indexed PNG (colour type 3), which both convert and fit accept. Its three colours come in
// runs of three pixels: samples 0 to 2 are index 0, 3 to 5 index 1, 6 to 8 index 2, and 9 starts
// again at 0.
std::vector<std::uint8_t> PalettePng() {
    TPngFile png;
    png.Width = 16;
    png.Height = 8;
    png.ColorType = 3;
    png.Palette = {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}};
    for (int i = 0; i < 16 * 8; ++i)
        png.Samples.push_back(static_cast<std::uint16_t>(i / 3 % 3));
    return BuildPng(png);
}

// A true-colour picture, which fit takes and convert refuses. Its 81 pixels all differ: 13 is odd
// and there are only 243 samples, so i * 13 % 256 never repeats a value. Sample 19 is 247 and
// sample 20 wraps to 4.
std::vector<std::uint8_t> RgbPng() {
    TPngFile png;
    png.Width = 9;
    png.Height = 9;
    for (int i = 0; i < 9 * 9 * 3; ++i)
        png.Samples.push_back(static_cast<std::uint16_t>(i * 13 % 256));
    return BuildPng(png);
}

// Arguments in which "@" stands for the folder of the run.
std::vector<std::string> InFolder(const std::vector<std::string>& args, const std::string& folder) {
    std::vector<std::string> out;
    for (std::string arg : args) {
        // Replaces every "@" in the argument, searching again from the front after each one. The
        // folder's own path must therefore hold no "@", or the loop would find the character it
        // has just put in.
        for (std::size_t at = arg.find('@'); at != std::string::npos; at = arg.find('@'))
            arg.replace(at, 1, folder);
        out.push_back(arg);
    }
    return out;
}

// One command line that must be refused. The name becomes part of the test's name, so it must be
// unique in its suite and made of letters, digits and underscores. The problem is written without
// the "tarnwick-cli: " prefix and goes through InFolder as the arguments do, so it can quote paths
// with "@".
struct TClashCase {
    const char* Name;
    std::vector<std::string> Args; // "@" is the folder, which holds in.bmp, in.png and out
    const char* Problem;           // the first line on standard error
};

// GoogleTest finds this by argument type and shows the case by its name in its messages, instead
// of as raw bytes.
void PrintTo(const TClashCase& c, std::ostream* out) {
    *out << c.Name;
}

class CliClash : public testing::TestWithParam<TClashCase> {};

// The folder is filled with files whose content is known, the command is run, and then names and
// contents are compared with what was there before. Exit code 2 marks a command line refused as
// such; runs that fail later, at a file or a value they cannot use, end with 1 in the tests below.
TEST_P(CliClash, IsRefusedBeforeAnythingIsReadOrWritten) {
    TTempDir dir;
    dir.Write("in.bmp", SmallBmp());
    dir.Write("in.png", RgbPng());
    dir.Write("out", Bytes("old output"));
    // A hard link gives in.bmp a second name that no comparison of paths can see through; only the
    // identity of the file itself shows that the two are one.
    ASSERT_EQ(::link(dir.Path("in.bmp").c_str(), dir.Path("hard.bmp").c_str()), 0);
    // Taken after the link is made, so that the list compared at the end differs only by what the
    // run itself created or removed, a forgotten temporary file included.
    const std::vector<std::string> before = dir.Names();
    const TCliRun run = RunCli(InFolder(GetParam().Args, dir.Path("")));
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Out, "");
    // InFolder works on a list, so the single text is wrapped in one and taken out again.
    const std::string problem = InFolder({GetParam().Problem}, dir.Path(""))[0];
    // Only the first line is compared, as more text may follow it. Without a line break find
    // returns npos, and substr then gives the whole text.
    EXPECT_EQ(run.Err.substr(0, run.Err.find('\n')), "tarnwick-cli: " + problem);
    EXPECT_EQ(dir.Names(), before);
    EXPECT_EQ(dir.Read("in.bmp"), SmallBmp());
    EXPECT_EQ(dir.Read("in.png"), RgbPng());
    EXPECT_EQ(dir.Read("out"), Bytes("old output"));
}

// The message repeats the other file's path only where the two spellings differ: "@in.bmp" given
// twice ends in plain PICTURE, while "@./in.bmp" against "@in.bmp" quotes both. In
// convert_two_new_outputs neither new.bin nor the folder sub exists, so the clash has to be found
// from the paths alone. The last two cases concern the streams: "-" may stand for one input and
// one output, not for two of either.
INSTANTIATE_TEST_SUITE_P(
    Names, CliClash,
    testing::Values(TClashCase{"convert_vram_is_picture",
                               {"convert", "@in.bmp", "--vram", "@in.bmp"},
                               "--vram \"@in.bmp\" is the same file as PICTURE"},
                    TClashCase{"convert_through_dot_folder",
                               {"convert", "@in.bmp", "--palette", "@./in.bmp"},
                               "--palette \"@./in.bmp\" is the same file as PICTURE \"@in.bmp\""},
                    TClashCase{"convert_hard_link",
                               {"convert", "@in.bmp", "--tilemap", "@hard.bmp"},
                               "--tilemap \"@hard.bmp\" is the same file as PICTURE \"@in.bmp\""},
                    TClashCase{"convert_two_outputs",
                               {"convert", "@in.bmp", "--vram", "@out", "--tilemap", "@out"},
                               "--tilemap \"@out\" is the same file as --vram"},
                    TClashCase{"convert_two_new_outputs",
                               {"convert", "@in.bmp", "--vram", "@new.bin", "--report", "@sub/../new.bin"},
                               "--report \"@sub/../new.bin\" is the same file as --vram \"@new.bin\""},
                    TClashCase{"convert_include_names_itself",
                               {"convert", "@in.bmp", "--vram", "@o.inc", "--include", "@o.inc"},
                               "--include \"@o.inc\" is the same file as --vram"},
                    TClashCase{"fit_out_is_picture",
                               {"fit", "@in.png", "--out", "@in.png"},
                               "--out \"@in.png\" is the same file as PICTURE"},
                    TClashCase{"fit_report_and_palette",
                               {"fit", "@in.png", "--palette", "@out", "--report", "@out"},
                               "--report \"@out\" is the same file as --palette"},
                    TClashCase{"preview_out_is_picture",
                               {"preview", "--picture", "@in.bmp", "--out", "@in.bmp"},
                               "--out \"@in.bmp\" is the same file as --picture"},
                    TClashCase{"preview_hdma_is_out",
                               {"preview", "--out", "@out", "--hdma", "@out"},
                               "--hdma \"@out\" is the same file as --out"},
                    TClashCase{"render_out_is_vram",
                               {"render", "--vram", "@out", "--out", "@out"},
                               "--out \"@out\" is the same file as --vram"},
                    TClashCase{"two_standard_outputs",
                               {"fit", "@in.png", "--vram", "-", "--out", "-"},
                               "only one output can go to standard output (\"-\")"},
                    TClashCase{"two_standard_inputs",
                               {"render", "--vram", "-", "--palette", "-", "--out", "@x.bmp"},
                               "only one input can come from standard input (\"-\")"}),
    [](const testing::TestParamInfo<TClashCase>& info) { return std::string(info.param.Name); });

// Outputs that do not exist yet, named relative to the folder the run starts in.
class CliClashInFolder : public testing::TestWithParam<TClashCase> {};

// As in CliClash, but the run starts inside the folder, so relative names can meet absolute ones.
// Here "@" becomes the root without a closing slash, which is why the cases write "@/n.bin".
TEST_P(CliClashInFolder, IsRefusedWhetherTheFileExistsOrNot) {
    TTempDir dir;
    dir.Write("in.bmp", SmallBmp());
    dir.Write("in.png", PalettePng());
    // The link points to n.bin, which does not exist, and a relative target counts from the link's
    // own folder. Writing to "dangling" would thus create n.bin, although there is no file yet
    // whose identity could be compared.
    ASSERT_EQ(::symlink("n.bin", dir.Path("dangling").c_str()), 0);
    const std::vector<std::string> before = dir.Names();
    // The current folder belongs to the whole process. It is put back straight after the run and
    // before any check, so that later tests start where this one did.
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(dir.Root());
    const TCliRun run = RunCli(InFolder(GetParam().Args, dir.Root()));
    std::filesystem::current_path(started);
    EXPECT_EQ(run.ExitCode, 2);
    const std::string problem = InFolder({GetParam().Problem}, dir.Root())[0];
    EXPECT_EQ(run.Err.substr(0, run.Err.find('\n')), "tarnwick-cli: " + problem);
    EXPECT_EQ(dir.Names(), before);
}

// In convert_include_and_report the message names --include first and --report as the file already
// claimed, although --include comes first on the command line. The order of the complaint thus
// does not simply follow the order of the arguments.
INSTANTIATE_TEST_SUITE_P(
    Names, CliClashInFolder,
    testing::Values(TClashCase{"convert_dot_slash",
                               {"convert", "in.bmp", "--vram", "n.bin", "--palette", "./n.bin"},
                               "--palette \"./n.bin\" is the same file as --vram \"n.bin\""},
                    TClashCase{"convert_relative_and_absolute",
                               {"convert", "in.bmp", "--vram", "n.bin", "--tilemap", "@/n.bin"},
                               "--tilemap \"@/n.bin\" is the same file as --vram \"n.bin\""},
                    TClashCase{"convert_include_and_report",
                               {"convert", "in.bmp", "--include", "z.inc", "--report", "./z.inc"},
                               "--include \"z.inc\" is the same file as --report \"./z.inc\""},
                    TClashCase{"convert_dangling_link",
                               {"convert", "in.bmp", "--vram", "dangling", "--palette", "n.bin"},
                               "--palette \"n.bin\" is the same file as --vram \"dangling\""},
                    TClashCase{"preview_out_and_hdma",
                               {"preview", "--out", "f.bmp", "--hdma", "./f.bmp"},
                               "--hdma \"./f.bmp\" is the same file as --out \"f.bmp\""},
                    TClashCase{"fit_out_and_report",
                               {"fit", "in.png", "--out", "q.bmp", "--report", "./q.bmp"},
                               "--report \"./q.bmp\" is the same file as --out \"q.bmp\""}),
    [](const testing::TestParamInfo<TClashCase>& info) { return std::string(info.param.Name); });

// Both names lead to the same existing file, which would be a clash for an ordinary one, but
// writing to the null device twice destroys nothing. As no output goes to "-", the status line
// appears on standard output here.
TEST(CliClash, DevicesNamedTwiceAreNoClash) {
    TTempDir dir;
    const std::string picture = dir.Write("in.bmp", SmallBmp());
    const TCliRun run = RunCli({"convert", picture, "--vram", "/dev/null", "--tilemap", "/dev/null"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out.rfind("tiles: ", 0), 0u) << run.Out;
}

// One successful run with "-" among its files. When data goes to standard output the status line
// must move to standard error, or it would be mixed into the bytes; so the size is checked on one
// stream and the status on the other.
struct TStreamCase {
    const char* Name;
    std::vector<std::string> Args; // "@" is the folder, which holds in.bmp and in.png
    const char* Input;             // the file standard input reads, in the folder; empty: none
    std::uint64_t OutSize;         // bytes expected on standard output
    const char* Status;            // how standard error starts (the status line); empty: nothing there
};

void PrintTo(const TStreamCase& c, std::ostream* out) {
    *out << c.Name;
}

class CliStandardStreams : public testing::TestWithParam<TStreamCase> {};

TEST_P(CliStandardStreams, TakeTheirPlaceInEveryCommand) {
    TTempDir dir;
    dir.Write("in.bmp", SmallBmp());
    dir.Write("in.png", RgbPng());
    dir.Write("palette.png", PalettePng());
    dir.Write("vram.bin", std::vector<std::uint8_t>(65536, 3));
    dir.Write("palette.bin", std::vector<std::uint8_t>(512, 0x1F));
    const TStreamCase& c = GetParam();
    // A case without input reads the null device, so a command that reads standard input by
    // mistake meets its end at once instead of waiting for a terminal.
    const std::string input = *c.Input ? dir.Path(c.Input) : "/dev/null";
    const TCliRun run = RunCli(InFolder(c.Args, dir.Path("")), "", input);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out.size(), c.OutSize);
    if (*c.Status)
        EXPECT_EQ(run.Err.rfind(c.Status, 0), 0u) << run.Err;
    else
        EXPECT_EQ(run.Err, "");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("-")));
}

// The sizes follow from the formats. A BMP is 1078 bytes of headers and colour table plus one byte
// per pixel: 1024 x 1024 for the map, 256 x 224 for the preview. The HDMA data is 1792 bytes, 8
// for each of the 224 lines. The case preview_picture_from_standard_input uses "-" for an input
// and an output in one run, which is allowed. The render case expects nothing on standard error,
// for that command prints no status line there.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliStandardStreams,
    testing::Values(
        TStreamCase{"fit_reads_standard_input", {"fit", "-", "--tilemap", "-"}, "in.png", 16384, "tiles: "},
        TStreamCase{"fit_vram", {"fit", "@in.png", "--vram", "-"}, "", 65536, "tiles: "},
        TStreamCase{"fit_out", {"fit", "@in.bmp", "--out", "-"}, "", 1078 + 1024 * 1024, "tiles: "},
        TStreamCase{"preview_out",
                    {"preview", "--picture", "@in.bmp", "--out", "-"},
                    "",
                    1078 + 256 * 224,
                    "registers: "},
        TStreamCase{"preview_hdma", {"preview", "--out", "@f.bmp", "--hdma", "-"}, "", 1792, "registers: "},
        TStreamCase{"preview_picture_from_standard_input",
                    {"preview", "--picture", "-", "--hdma", "-", "--out", "@f.png"},
                    "palette.png",
                    1792,
                    "registers: "},
        TStreamCase{"preview_vram_from_standard_input",
                    {"preview", "--vram", "-", "--out", "@f.bmp", "--hdma", "-"},
                    "vram.bin",
                    1792,
                    "registers: "},
        TStreamCase{"render_palette_from_standard_input",
                    {"render", "--palette", "-", "--out", "-"},
                    "palette.bin",
                    1078 + 1024 * 1024,
                    ""}),
    [](const testing::TestParamInfo<TStreamCase>& info) { return std::string(info.param.Name); });

// A run that fails on its last output leaves every output as it was: the files are written aside
// first and put in place together.
struct TTogetherCase {
    const char* Name;
    std::vector<std::string> Args; // "@" is the folder; "@none/" a folder that does not exist
};

void PrintTo(const TTogetherCase& c, std::ostream* out) {
    *out << c.Name;
}

class CliOutputsTogether : public testing::TestWithParam<TTogetherCase> {};

// The outputs that could be written already exist with old contents, so replacing even one of them
// would show. The exit code is 1, not 2: the command line is in order and the failure comes from
// the file system.
TEST_P(CliOutputsTogether, AFailedRunReplacesNothing) {
    TTempDir dir;
    dir.Write("in.bmp", SmallBmp());
    dir.Write("in.png", RgbPng());
    dir.Write("a", Bytes("old a"));
    dir.Write("b", Bytes("old b"));
    const TCliRun run = RunCli(InFolder(GetParam().Args, dir.Path("")));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("Cannot create file"), std::string::npos) << run.Err;
    EXPECT_EQ(dir.Read("a"), Bytes("old a"));
    EXPECT_EQ(dir.Read("b"), Bytes("old b"));
}

// Each case names its good outputs before the one in the missing folder. A command that wrote
// every file straight to its place in that order would have overwritten "a" before it met the
// error.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliOutputsTogether,
    testing::Values(
        TTogetherCase{"convert_include",
                      {"convert", "@in.bmp", "--vram", "@a", "--palette", "@b", "--include", "@none/x.inc"}},
        TTogetherCase{"fit_report",
                      {"fit", "@in.png", "--tilemap", "@a", "--palette", "@b", "--report", "@none/r.json"}},
        TTogetherCase{"fit_include",
                      {"fit", "@in.png", "--vram", "@a", "--out", "@b", "--include", "@none/x.h"}},
        TTogetherCase{"preview_hdma", {"preview", "--out", "@a", "--hdma", "@none/h.bin"}}),
    [](const testing::TestParamInfo<TTogetherCase>& info) { return std::string(info.param.Name); });

// The null device reports a size of 0 however much is written to it, so the sizes in the include
// file have to come from the data: 65536 bytes of VRAM and 512 of palette, the same as for
// ordinary files.
TEST(CliInclude, NamesADeviceOutputByItsSize) {
    TTempDir dir;
    const std::string picture = dir.Write("in.bmp", SmallBmp());
    const TCliRun run = RunCli({"convert", picture, "--vram", "/dev/null", "--palette", dir.Path("p.bin"),
                                "--include", dir.Path("g.inc")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<std::uint8_t> include = dir.Read("g.inc");
    const std::string text(include.begin(), include.end());
    EXPECT_NE(text.find("g_vram_size = 65536"), std::string::npos) << text;
    EXPECT_NE(text.find("g_palette_size = 512"), std::string::npos) << text;
}

// With --quiet the status line is missing from both streams, while the output file is still
// written in full.
TEST(CliFit, QuietPrintsNothing) {
    TTempDir dir;
    const std::string picture = dir.Write("in.png", RgbPng());
    const TCliRun run = RunCli({"fit", picture, "--quiet", "--tilemap", dir.Path("t.bin")});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(dir.Read("t.bin").size(), 16384u);
}

// The extension is in capitals, so this also checks that case does not matter in choosing the
// format. The first eight bytes must be the PNG signature.
TEST(CliFit, OutWritesTheFormatItsNameAsksFor) {
    TTempDir dir;
    const std::string picture = dir.Write("in.png", RgbPng());
    const TCliRun run =
        RunCli({"fit", picture, "--out", dir.Path("map.PNG"), "--vram", dir.Path("fit.vram")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<std::uint8_t> map = dir.Read("map.PNG");
    // Guards the iterator begin() + 8 below, which would run past the end of a shorter file.
    ASSERT_GE(map.size(), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(map.begin(), map.begin() + 8),
              (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    // convert takes the palette PNG back to the same data.
    const TCliRun convert = RunCli({"convert", dir.Path("map.PNG"), "--vram", dir.Path("convert.vram")});
    ASSERT_EQ(convert.ExitCode, 0) << convert.Err;
    // fit and convert must agree byte for byte: the map written by fit already has its final
    // palette and tiles, so converting it again may neither reorder nor merge them differently.
    EXPECT_EQ(dir.Read("convert.vram"), dir.Read("fit.vram"));
}

// Draws the same picture by two ways, once directly and once through the VRAM and palette files
// that convert makes of it, and compares the frames.
TEST(CliPreview, TakesAPalettePngAsConvertDoes) {
    TTempDir dir;
    const std::string picture = dir.Write("p.png", PalettePng());
    const TCliRun convert =
        RunCli({"convert", picture, "--vram", dir.Path("v.bin"), "--palette", dir.Path("p.bin")});
    ASSERT_EQ(convert.ExitCode, 0) << convert.Err;
    const TCliRun fromPicture = RunCli({"preview", "--picture", picture, "--out", dir.Path("a.bmp")});
    ASSERT_EQ(fromPicture.ExitCode, 0) << fromPicture.Err;
    const TCliRun fromData = RunCli(
        {"preview", "--vram", dir.Path("v.bin"), "--palette", dir.Path("p.bin"), "--out", dir.Path("b.bmp")});
    ASSERT_EQ(fromData.ExitCode, 0) << fromData.Err;
    // The same pixels; the colour tables differ below the console's five bits per channel, which the
    // palette file does not keep.
    const std::vector<std::uint8_t> a = dir.Read("a.bmp");
    const std::vector<std::uint8_t> b = dir.Read("b.bmp");
    // A 14-byte file header, a 40-byte info header and 256 colours of 4 bytes make 1078, the
    // offset of the first pixel.
    constexpr std::size_t PixelsStart = 14 + 40 + 256 * 4;
    // The sizes must match before the comparison, since std::equal with three iterators reads as
    // much of b as there is in a.
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), PixelsStart);
    EXPECT_TRUE(std::equal(a.begin() + PixelsStart, a.end(), b.begin() + PixelsStart));
    // A true-colour PNG is refused as convert refuses it.
    const std::string rgb = dir.Write("rgb.png", RgbPng());
    const TCliRun refused = RunCli({"preview", "--picture", rgb, "--out", dir.Path("c.bmp")});
    EXPECT_EQ(refused.ExitCode, 1);
    // The whole text is compared, not just its start, so the hint that leads to the fit command is
    // part of what is checked.
    EXPECT_EQ(refused.Err,
              "tarnwick-cli: " + rgb +
                  ": PNG picture is not an indexed (palette) picture; \"tarnwick-cli fit\" takes it\n");
}

// Hostile PNG files, a few hundred bytes each, through the commands where they were met.
struct THostileCase {
    // One picture file and the answer expected from both fit and convert. Make is a function
    // rather than a list of bytes, so a file is built only when its test runs and not while the
    // cases are registered. Err leaves out the program name and path, which the test puts in
    // front.
    const char* Name;
    std::vector<std::uint8_t> (*Make)();
    int ExitCode;
    const char* Err; // how standard error starts
};

void PrintTo(const THostileCase& c, std::ostream* out) {
    *out << c.Name;
}

// Palette pictures, so that convert and fit meet the same file.
TPngFile PaletteFile(std::uint32_t width, std::uint32_t height) {
    TPngFile png;
    png.Width = width;
    png.Height = height;
    png.ColorType = 3;
    png.Palette = {{10, 20, 30}, {200, 100, 0}};
    return png;
}

// The header claims 4096 x 524288 pixels, over two thousand million, while the data holds 4096
// zero bytes. The refusal must come from the claimed size and the interlacing, and the message
// quotes both.
std::vector<std::uint8_t> InterlacedBomb() {
    TPngFile png = PaletteFile(4096, 524288);
    png.Interlaced = true;
    png.RawScanlines.assign(4096, 0); // the file ends long before the picture would
    return BuildPng(png);
}

// One pixel wide and 2^30 rows high. Every PNG row starts with a filter byte, so even such a
// narrow picture decodes to at least two bytes a row, 2 GiB in all. A limit on the width alone
// would not catch it.
std::vector<std::uint8_t> TallOnePixelBomb() {
    TPngFile png = PaletteFile(1, 1u << 30);
    png.Interlaced = true;
    png.RawScanlines.assign(4096, 0);
    return BuildPng(png);
}

// A valid picture that must be accepted. With a single row, three of the seven interlace passes
// (the third, fifth and seventh) start below it and hold nothing; a decoder has to skip them
// without expecting filter bytes.
std::vector<std::uint8_t> InterlacedOneRow() {
    TPngFile png = PaletteFile(1025, 1);
    png.Interlaced = true;
    for (int x = 0; x < 1025; ++x)
        png.Samples.push_back(static_cast<std::uint16_t>(x / 7 % 2));
    return BuildPng(png);
}

std::vector<std::uint8_t> WrongLastChecksum() {
    std::vector<std::uint8_t> bytes = PalettePng();
    // The closing IEND chunk is always 12 bytes: length, type and checksum of 4 each, with no
    // data. The 13th byte from the end is therefore the last checksum byte of the chunk before it,
    // and one flipped bit makes that checksum wrong.
    bytes[bytes.size() - 13] ^= 0x10;
    return bytes;
}

std::vector<std::uint8_t> Empty() {
    TPngFile png = PaletteFile(0, 0);
    png.PixelData = false;
    return BuildPng(png);
}

std::vector<std::uint8_t> ManyTextChunks() {
    const std::vector<std::uint8_t> picture = PalettePng();
    // The first 33 bytes are the 8-byte signature and the 25-byte IHDR chunk (4 length, 4 type, 13
    // data, 4 checksum). IHDR must come first in a PNG, so the text chunks go right behind it and
    // the rest of the picture follows them.
    std::vector<std::uint8_t> bytes(picture.begin(), picture.begin() + 33);
    for (int i = 0; i < 2000; ++i)
        png_builder::PutChunk(bytes, "tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'});
    bytes.insert(bytes.end(), picture.begin() + 33, picture.end());
    return bytes;
}

class CliHostilePng : public testing::TestWithParam<THostileCase> {};

TEST_P(CliHostilePng, IsAnsweredInOneLine) {
    TTempDir dir;
    const std::string picture = dir.Write("in.png", GetParam().Make());
    for (const char* command : {"fit", "convert"}) {
        SCOPED_TRACE(command);
        const TCliRun run = RunCli({command, picture, "--tilemap", dir.Path("t.bin")});
        EXPECT_EQ(run.ExitCode, GetParam().ExitCode) << run.Err;
        // For an accepted file the expected start is empty and matches any text; the count of line
        // breaks below then has to be 0. For a refused file exactly one line break is allowed, so
        // no second message may follow.
        const std::string start =
            GetParam().ExitCode == 0 ? "" : "tarnwick-cli: " + picture + ": " + GetParam().Err;
        EXPECT_EQ(run.Err.rfind(start, 0), 0u) << run.Err;
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), GetParam().ExitCode == 0 ? 0 : 1)
            << run.Err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CliHostilePng,
    testing::Values(THostileCase{"interlaced_bomb", &InterlacedBomb, 1,
                                 "PNG picture needs too much decoding: 4096 x 524288 interlaced"},
                    THostileCase{"tall_one_pixel_bomb", &TallOnePixelBomb, 1,
                                 "PNG picture needs too much decoding"},
                    THostileCase{"interlaced_one_row", &InterlacedOneRow, 0, ""},
                    THostileCase{"wrong_last_checksum", &WrongLastChecksum, 1,
                                 "PNG picture is not valid: invalid chunk checksum"},
                    THostileCase{"empty", &Empty, 1, "PNG picture is empty: 0 x 0 pixels"},
                    THostileCase{"many_text_chunks", &ManyTextChunks, 0, ""}),
    [](const testing::TestParamInfo<THostileCase>& info) { return std::string(info.param.Name); });

TEST(CliFit, ReadsAPictureFollowedByAHugeHoleOnlyAsFarAsItNeeds) {
    TTempDir dir;
    const std::string picture = dir.Write("in.png", RgbPng());
    // A sparse gigabyte after the picture: reading it would take a gigabyte of memory.
    ASSERT_EQ(::truncate(picture.c_str(), off_t{1} << 30), 0);
    const TCliRun run = RunCli({"fit", picture, "--tilemap", dir.Path("t.bin")});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
}

// Runs preview with an angle and with its remainder, and expects equal pictures and HDMA data. For
// example 725 becomes 5. fmod keeps the sign, so -1e308 leaves a remainder that is not positive.
// 5.8e307 is finite but times pi it exceeds the largest double, so the angle has to be reduced
// before it is turned into radians that way.
TEST(CliPreview, AnyFiniteAngleIsTheAngleModulo360) {
    TTempDir dir;
    const std::string picture = dir.Write("in.bmp", SmallBmp());
    for (const char* huge : {"5.8e307", "-1e308", "725", "1e20"}) {
        SCOPED_TRACE(huge);
        char reduced[64];
        // Seventeen significant digits carry a double through text and back unchanged, so the
        // second run gets exactly the remainder computed here. The longest such text has 24
        // characters and fits the buffer easily.
        std::snprintf(reduced, sizeof reduced, "%.17g", std::fmod(std::strtod(huge, nullptr), 360.0));
        const TCliRun a = RunCli({"preview", "--picture", picture, "--angle", huge, "--out",
                                  dir.Path("a.bmp"), "--hdma", dir.Path("a.hdma")});
        ASSERT_EQ(a.ExitCode, 0) << a.Err;
        const TCliRun b = RunCli({"preview", "--picture", picture, "--angle", reduced, "--out",
                                  dir.Path("b.bmp"), "--hdma", dir.Path("b.hdma")});
        ASSERT_EQ(b.ExitCode, 0) << b.Err;
        EXPECT_EQ(dir.Read("a.bmp"), dir.Read("b.bmp"));
        EXPECT_EQ(dir.Read("a.hdma"), dir.Read("b.hdma"));
    }
}

// Unlike an angle, a position cannot be reduced to a smaller equal one, so a finite but huge value
// is an error. It ends with code 1 and one exact message, and before the output file is created.
TEST(CliPreview, APositionTooFarToDrawIsRefusedAndWritesNothing) {
    TTempDir dir;
    const TCliRun run = RunCli({"preview", "--x", "1e308", "--out", dir.Path("a.bmp")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "tarnwick-cli: camera position and height are too large to draw\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("a.bmp")));
}

} // namespace
