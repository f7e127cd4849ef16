// The README's ca65 recipe, run on the emulator core: its set-up code, assembled and linked with
// the commands and the LoROM layout it shows against what convert and preview write, draws the
// frame that tarnwick-cli preview draws, every line of it, the sky above the horizon included.
//
// The recipe is the part a game adds; the start a game has anyway (native mode, forced blank, the
// VRAM and palette uploads, the screen turned on) is the test's own, ahead of the recipe in one
// source, and the header and reset vector are filled in after the link, as a game's build does.

#include "ConsoleSupport.h"
#include "ReadmeBlocks.h"
#include "RomImage.h"
#include "ToolRun.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string Track = TARNWICK_SAMPLES_DIR "/track.bmp";
constexpr int Frames = 4;   // HDMA runs from the frame after the set-up on; a few frames more
constexpr int Horizon = 48; // the default camera's, which the recipe's preview command uses
constexpr std::size_t Bank = 0x8000;
constexpr std::size_t ResetVector = 0x7FFC; // in emulation mode, where the console starts

// A game's start up to the recipe, in forced blank: the uploads that the README calls "the usual
// DMA", the recipe's mode7_setup, then the screen on. Put first in CODE, so it starts at $8000.
constexpr const char* Start = R"(.p816
.segment "CODE"
start:
        sei
        clc
        xce                     ; native mode
        rep #$38
        .a16
        .i16
        ldx #$1FFF
        txs
        lda #0
        tcd
        sep #$20
        .a8
        pha
        plb                     ; data bank 0
        lda #$80
        sta $2100               ; forced blank
        stz $4200               ; no NMI, no joypad reading
        stz $420C               ; no HDMA yet
        stz $2101               ; OBSEL
        stz $2106               ; MOSAIC
        ldx #0
:       stz $2123, x            ; windows, their logic and the layers they mask ($2123-$212F)
        inx
        cpx #$000D
        bne :-
        lda #$11
        sta $212C               ; TM: the layer and sprites until the TM table takes over
        stz $212D               ; TS: nothing on the sub screen
        stz $2130               ; CGWSEL, CGADSUB: no colour math
        stz $2131
        lda #$E0
        sta $2132               ; COLDATA: the fixed colour black
        stz $2133               ; SETINI: 224 lines
        stz $2102               ; the sprites below the picture: the TM table keeps them on
        stz $2103
        ldx #128
:       stz $2104               ; X (its bit 8 set below)
        lda #$E0
        sta $2104               ; Y: line 224
        stz $2104
        stz $2104
        dex
        bne :-
        ldx #32
        lda #$55
:       sta $2104               ; X bit 8 of each sprite, small size
        dex
        bne :-
        lda #$80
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
        stz $2121               ; CGRAM from colour 0
        stz $4300               ; DMAP: mode 0, $2122 byte by byte
        lda #$22
        sta $4301
        ldx #.loword(track_palette)
        stx $4302
        lda #^track_palette
        sta $4304
        ldx #track_palette_size
        stx $4305
        lda #$01
        sta $420B
        jsr mode7_setup
        sep #$20
        lda #$0F
        sta $2100               ; the screen on, full brightness
forever:
        bra forever
)";

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

struct TRecipeRom {
    std::string Failure; // empty when it was made
    std::vector<std::uint8_t> Rom;
};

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
    dir.Write("game.s", Bytes(std::string(Start) + ".include \"setup.s\"\n"));
    dir.Write("lorom.cfg", Bytes(blocks[ReadmeGameBlock::Layout]));
    const TToolRun assembled = RunTool({"ca65", "--bin-include-dir", dir.Root(), "-I", dir.Root(), "-o",
                                        dir.Path("game.o"), dir.Path("game.s")});
    if (assembled.ExitCode != 0) return {"ca65: " + assembled.Output, {}};
    const TToolRun linked =
        RunTool({"ld65", "-C", dir.Path("lorom.cfg"), "-o", dir.Path("game.sfc"), dir.Path("game.o")});
    if (linked.ExitCode != 0) return {"ld65: " + linked.Output, {}};

    TRecipeRom made{{}, dir.Read("game.sfc")};
    if (made.Rom.size() != 4 * Bank)
        return {"the layout made " + std::to_string(made.Rom.size()) + " bytes", {}};
    // The code must leave the header and the vectors free for them.
    for (std::size_t at = RomHeader::Title; at < Bank; ++at)
        if (made.Rom[at] != 0) return {"the code reaches into the header", {}};
    made.Rom[ResetVector] = 0x00; // start, at $8000
    made.Rom[ResetVector + 1] = 0x80;
    WriteRomHeader(made.Rom, "README RECIPE");
    return made;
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
