// The README's ca65 recipe, run on the emulator core: its set-up code, assembled and linked with
// the commands and the LoROM layout it shows against what convert and preview write, draws the
// frame that tarnwick-cli preview draws, every line of it, the sky above the horizon included.
//
// The recipe is the part a game adds; the start a game has anyway (native mode, forced blank, the
// VRAM and palette uploads, the screen turned on) is the test's own, ahead of the recipe in one
// source, and the header and reset vector are filled in after the link, as a game's build does.

#include "ReadmeBlocks.h"
#include "RecipeStart.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string Track = TARNWICK_SAMPLES_DIR "/track.bmp";
constexpr int Frames = 4;   // HDMA runs from the frame after the set-up on; a few frames more
constexpr int Horizon = 48; // the default camera's, which the recipe's preview command uses

// The VRAM image's two halves, the plain recipe's "usual DMA".
constexpr const char* VramUpload = R"(        lda #$80
        sta $2115               ; VMAIN: the address steps after the high byte
        ldx #0
        stx $2116               ; from word 0
        lda #$01
        sta $4300               ; DMAP: mode 1, $2118 and $2119 in turn
        lda #$18
        sta $4301
        ldx #.loword(track_vram_lo)
        stx $4302
        lda #^track_vram_lo
        sta $4304
        ldx #$8000
        stx $4305
        lda #$01
        sta $420B
        ldx #.loword(track_vram_hi) ; the address goes on where the first half ended
        stx $4302
        lda #^track_vram_hi
        sta $4304
        ldx #$8000
        stx $4305
        lda #$01
        sta $420B
)";

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The recipe's ROM: convert's and preview's files, the game's start and `setup` (the recipe's code,
// or a changed copy of it) assembled and linked as the README shows, with its layout.
TRecipeRom MakeRecipeRom(TTempDir& dir, const std::string& setup) {
    const std::vector<std::string> blocks = CodeBlocks(ReadmeGameSection());
    if (blocks.size() != ReadmeGameBlock::Count)
        return {"the README's section no longer has five code blocks", {}};
    const TCliRun converted = RunCli({"convert", Track, "--vram", dir.Path("track.vram"), "--palette",
                                      dir.Path("track.pal"), "--include", dir.Path("track.inc")});
    if (converted.ExitCode != 0) return {"convert: " + converted.Err, {}};
    const TCliRun previewed = RunCli({"preview", "--picture", Track, "--out", dir.Path("frame.bmp"), "--hdma",
                                      dir.Path("camera.s"), "--hdma-format", "ca65"});
    if (previewed.ExitCode != 0) return {"preview: " + previewed.Err, {}};
    dir.Write("setup.s", Bytes(setup));
    dir.Write("game.s", Bytes(std::string(GameStart) + VramUpload + PaletteUpload + ScreenOn +
                              ".include \"setup.s\"\n"));
    dir.Write("layout.cfg", Bytes(blocks[ReadmeGameBlock::Layout]));
    return LinkRecipeRom(dir, {}, 4);
}

std::string ReadmeSetup() {
    const std::vector<std::string> blocks = CodeBlocks(ReadmeGameSection());
    return blocks.size() == ReadmeGameBlock::Count ? blocks[ReadmeGameBlock::Setup] : std::string();
}

// The frame the core shows after the recipe ran, against the preview's.
TFrameDifference RunAgainstPreview(TTempDir& dir, const std::vector<std::uint8_t>& rom) {
    TLibretroCore& core = *SharedCore();
    EXPECT_TRUE(core.LoadGame(rom));
    core.Run(Frames);
    EXPECT_EQ(core.Frame().Height, 224u);
    return CompareFrames(LowResolution(core.Frame()), ReadPreviewFrame(dir.Read("frame.bmp")));
}

TEST(ReadmeRecipe, DrawsThePreviewOnEveryLine) {
    REQUIRE_CONSOLE_CORE();
    if (!ToolOnPath("ca65") || !ToolOnPath("ld65")) GTEST_SKIP() << "cc65 is not installed (scripts/setup)";
    TTempDir dir;
    const TRecipeRom made = MakeRecipeRom(dir, ReadmeSetup());
    ASSERT_EQ(made.Failure, "");
    const TFrameDifference difference = RunAgainstPreview(dir, made.Rom);
    EXPECT_EQ(difference.Lines, 0) << "first differing line " << difference.First;

    // The sky is the backdrop, colour 0, in the preview too: the lines that need the TM table.
    const TConsoleFrame preview = ReadPreviewFrame(dir.Read("frame.bmp"));
    const std::vector<std::uint8_t> palette = dir.Read("track.pal");
    const auto backdrop = static_cast<std::uint16_t>(palette[0] | palette[1] << 8);
    for (int y = 0; y < Horizon; ++y)
        ASSERT_EQ(preview.Pixels[static_cast<std::size_t>(y) * preview.Width], backdrop) << "line " << y;
}

// Without the fifth channel the console paints the sky with the map: exactly the lines above the
// horizon differ, so the comparison above sees them.
TEST(ReadmeRecipe, WithoutTheTmChannelOnlyTheSkyDiffers) {
    REQUIRE_CONSOLE_CORE();
    if (!ToolOnPath("ca65") || !ToolOnPath("ld65")) GTEST_SKIP() << "cc65 is not installed (scripts/setup)";
    std::string setup = ReadmeSetup();
    const std::size_t channels = setup.find("lda #%00011111");
    ASSERT_NE(channels, std::string::npos);
    setup.replace(channels, 14, "lda #%00001111");
    TTempDir dir;
    const TRecipeRom made = MakeRecipeRom(dir, setup);
    ASSERT_EQ(made.Failure, "");
    const TFrameDifference difference = RunAgainstPreview(dir, made.Rom);
    EXPECT_EQ(difference.First, 0);
    EXPECT_EQ(difference.Lines, Horizon);
}

} // namespace
