// The README's compressed recipe is real: the include it shows is what convert --compress lz4
// writes, its code links with the layout and the commands it shows, and behind a game's start and the
// plain recipe's camera set-up it draws on the emulator core the frame that preview draws.

#include "ReadmeBlocks.h"
#include "RecipeStart.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string Track = TARNWICK_SAMPLES_DIR "/track.bmp";
constexpr int Frames = 16; // the map is in VRAM after about eleven frames, HDMA runs from the next on

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<std::string> Blocks() {
    return CodeBlocks(ReadmeSection("Compressed Mode 7 data"));
}

// The README's convert command, run in dir.
TCliRun Convert(const TTempDir& dir) {
    return RunCli({"convert", Track, "--palette", dir.Path("track.pal"), "--compress", "lz4", "--include",
                   dir.Path("track.inc")});
}

TEST(ReadmeCompressedRecipe, IncludeShownIsWhatConvertWrites) {
    const std::vector<std::string> blocks = Blocks();
    ASSERT_EQ(blocks.size(), ReadmeCompressedBlock::Count);
    EXPECT_EQ(
        blocks[ReadmeCompressedBlock::Convert],
        "tarnwick-cli convert samples/track.bmp --palette track.pal --compress lz4 --include track.inc\n");
    TTempDir dir;
    const TCliRun run = Convert(dir);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<std::uint8_t> written = dir.Read("track.inc");
    EXPECT_EQ(std::string(written.begin(), written.end()), blocks[ReadmeCompressedBlock::Include]);
}

// The commands shown, in the folder of the files, with the decoder where this checkout keeps it:
// bank 0 the code and the palette, bank 1 both blocks.
TEST(ReadmeCompressedRecipe, LinksInTheLayoutShown) {
    if (!ToolOnPath("ca65") || !ToolOnPath("ld65")) GTEST_SKIP() << "cc65 is not installed (scripts/setup)";
    const std::vector<std::string> blocks = Blocks();
    ASSERT_EQ(blocks.size(), ReadmeCompressedBlock::Count);
    EXPECT_EQ(blocks[ReadmeCompressedBlock::Commands],
              "ca65 --bin-include-dir . -I /usr/share/tarnwick -o load.o load.s\n"
              "ld65 -C lorom-lz4.cfg -o load.sfc load.o\n");
    TTempDir dir;
    ASSERT_EQ(Convert(dir).ExitCode, 0);
    dir.Write("load.s", Bytes(blocks[ReadmeCompressedBlock::Load]));
    dir.Write("lorom-lz4.cfg", Bytes(blocks[ReadmeCompressedBlock::Layout]));
    const TToolRun assembled =
        RunTool({"ca65", "--bin-include-dir", dir.Root(), "-I", TARNWICK_ROM_SOURCE_DIR, "-o",
                 dir.Path("load.o"), dir.Path("load.s")});
    ASSERT_EQ(assembled.ExitCode, 0) << assembled.Output;
    const TToolRun linked =
        RunTool({"ld65", "-C", dir.Path("lorom-lz4.cfg"), "-o", dir.Path("load.sfc"), dir.Path("load.o")});
    ASSERT_EQ(linked.ExitCode, 0) << linked.Output;
    const std::vector<std::uint8_t> rom = dir.Read("load.sfc");
    ASSERT_EQ(rom.size(), 2 * RecipeBank);
    std::vector<std::uint8_t> packed = dir.Read("track.map.lz4");
    const std::vector<std::uint8_t> tiles = dir.Read("track.tiles.lz4");
    packed.insert(packed.end(), tiles.begin(), tiles.end());
    EXPECT_TRUE(std::equal(packed.begin(), packed.end(), rom.begin() + RecipeBank));
}

TEST(ReadmeCompressedRecipe, DrawsThePreviewOnEveryLine) {
    REQUIRE_CONSOLE_CORE();
    if (!ToolOnPath("ca65") || !ToolOnPath("ld65")) GTEST_SKIP() << "cc65 is not installed (scripts/setup)";
    const std::vector<std::string> blocks = Blocks();
    ASSERT_EQ(blocks.size(), ReadmeCompressedBlock::Count);
    const std::vector<std::string> plain = CodeBlocks(ReadmeGameSection());
    ASSERT_EQ(plain.size(), ReadmeGameBlock::Count);
    // The camera's set-up of the plain recipe, without its include of the uncompressed data.
    std::string camera = plain[ReadmeGameBlock::Setup];
    const std::string plainInclude = ".include \"track.inc\"";
    const std::size_t at = camera.find(plainInclude);
    ASSERT_NE(at, std::string::npos);
    camera.erase(at, camera.find('\n', at) - at);

    TTempDir dir;
    ASSERT_EQ(Convert(dir).ExitCode, 0);
    const TCliRun previewed = RunCli({"preview", "--picture", Track, "--out", dir.Path("frame.bmp"), "--hdma",
                                      dir.Path("camera.s"), "--hdma-format", "ca65"});
    ASSERT_EQ(previewed.ExitCode, 0) << previewed.Err;
    dir.Write("load.s", Bytes(blocks[ReadmeCompressedBlock::Load]));
    dir.Write("setup.s", Bytes(camera));
    dir.Write("game.s", Bytes(std::string(GameStart) + PaletteUpload + "        jsr load_track\n" + ScreenOn +
                              ".include \"load.s\"\n.include \"setup.s\"\n"));
    dir.Write("layout.cfg", Bytes(blocks[ReadmeCompressedBlock::Layout]));
    const TRecipeRom made = LinkRecipeRom(dir, {TARNWICK_ROM_SOURCE_DIR}, 2);
    ASSERT_EQ(made.Failure, "");

    TLibretroCore& core = *SharedCore();
    ASSERT_TRUE(core.LoadGame(made.Rom));
    core.Run(Frames);
    ASSERT_EQ(core.Frame().Height, 224u);
    const TFrameDifference difference =
        CompareFrames(LowResolution(core.Frame()), ReadPreviewFrame(dir.Read("frame.bmp")));
    EXPECT_EQ(difference.Lines, 0) << "first differing line " << difference.First;
}

} // namespace
