// A heading set in a LoROM game: preview --headings 64 --hdma-format ca65 linked with its pieces in
// banks 1 to 3, the map unpacked by the README's compressed recipe, the four matrix channels pointed
// at heading k by the set's linked address from camera_sets and BG1VOFS from camera_vofs_delta: the
// console draws the frame that preview draws for the camera turned to heading k, on every line.

#include "ReadmeBlocks.h"
#include "RecipeStart.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string Track = TARNWICK_SAMPLES_DIR "/track.bmp";
constexpr int Headings = 64;
constexpr int Frames = 16; // the map is in VRAM after about eleven frames, HDMA runs from the next on

// mode7_setup for heading HEADING, from the tables alone.
constexpr const char* HeadingSetup = R"(.include "camera.s"
.code
mode7_setup:
        sep #$20
        rep #$10
        .a8
        .i16
        lda #7
        sta $2105               ; Mode 7
        lda #camera_m7sel
        sta $211A
        lda #<camera_m7x
        sta $211F
        lda #>camera_m7x
        sta $211F
        lda #<camera_m7y
        sta $2120
        lda #>camera_m7y
        sta $2120
        lda #<camera_bg1hofs
        sta $210D
        lda #>camera_bg1hofs
        sta $210D
        rep #$20
        .a16
        lda f:camera_vofs_delta + 2 * HEADING
        clc
        adc #camera_m7y         ; BG1VOFS: M7Y and the heading's delta
        sep #$20
        .a8
        sta $210E
        xba
        sta $210E
.repeat 4, n
        lda #$02
        sta $4300 + n * 16
        lda #$1B + n
        sta $4301 + n * 16
        rep #$20
        .a16
        lda f:camera_sets + 3 * HEADING
        clc
        adc #n * camera_table_size
        sta $4302 + n * 16      ; the set's address as linked
        sep #$20
        .a8
        lda f:camera_sets + 3 * HEADING + 2
        sta $4304 + n * 16      ; and its bank
.endrepeat
        stz $4340
        lda #$2C
        sta $4341
        ldx #.loword(camera_tm)
        stx $4342
        lda #^camera_tm
        sta $4344
        lda #%00011111
        sta $420C
        rts
)";

constexpr const char* Layout = R"(MEMORY {
    ZP:    start = $0000,   size = $0100, type = rw;
    BANK0: start = $008000, size = $8000, type = ro, fill = yes, file = %O;
    BANK1: start = $018000, size = $8000, type = ro, fill = yes, file = %O;
    BANK2: start = $028000, size = $8000, type = ro, fill = yes, file = %O;
    BANK3: start = $038000, size = $8000, type = ro, fill = yes, file = %O;
}
SEGMENTS {
    ZEROPAGE:        load = ZP,    type = zp;
    CODE:            load = BANK0, type = ro;
    TRACK_DATA:      load = BANK0, type = ro;
    TRACK_MAP_LZ4:   load = BANK0, type = ro;
    TRACK_TILES_LZ4: load = BANK0, type = ro;
    CAMERA_DATA:     load = BANK0, type = ro;
    CAMERA_HDMA_0:   load = BANK1, type = ro;
    CAMERA_HDMA_1:   load = BANK2, type = ro;
    CAMERA_HDMA_2:   load = BANK3, type = ro;
}
)";

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

class HeadingSetOnTheConsole : public ::testing::TestWithParam<int> {};

TEST_P(HeadingSetOnTheConsole, DrawsThePreviewOfTheHeading) {
    REQUIRE_CONSOLE_CORE();
    if (!ToolOnPath("ca65") || !ToolOnPath("ld65")) GTEST_SKIP() << "cc65 is not installed (scripts/setup)";
    const int heading = GetParam();
    const std::vector<std::string> recipe = CodeBlocks(ReadmeSection("Compressed Mode 7 data"));
    ASSERT_EQ(recipe.size(), ReadmeCompressedBlock::Count);
    TTempDir dir;
    ASSERT_EQ(RunCli({"convert", Track, "--palette", dir.Path("track.pal"), "--compress", "lz4", "--include",
                      dir.Path("track.inc")})
                  .ExitCode,
              0);
    const TCliRun set =
        RunCli({"preview", "--picture", Track, "--out", dir.Path("first.bmp"), "--hdma", dir.Path("camera.s"),
                "--hdma-format", "ca65", "--headings", std::to_string(Headings)});
    ASSERT_EQ(set.ExitCode, 0) << set.Err;
    std::ostringstream angle;
    angle << heading * 360.0 / Headings; // exact in binary, and printed in full
    const TCliRun turned =
        RunCli({"preview", "--picture", Track, "--out", dir.Path("frame.bmp"), "--angle", angle.str()});
    ASSERT_EQ(turned.ExitCode, 0) << turned.Err;

    dir.Write("load.s", Bytes(recipe[ReadmeCompressedBlock::Load]));
    dir.Write("setup.s", Bytes("HEADING = " + std::to_string(heading) + "\n" + HeadingSetup));
    dir.Write("game.s", Bytes(std::string(GameStart) + PaletteUpload + "        jsr load_track\n" + ScreenOn +
                              ".include \"load.s\"\n.include \"setup.s\"\n"));
    dir.Write("layout.cfg", Bytes(Layout));
    const TRecipeRom made = LinkRecipeRom(dir, {TARNWICK_ROM_SOURCE_DIR}, 4);
    ASSERT_EQ(made.Failure, "");

    TLibretroCore& core = *SharedCore();
    ASSERT_TRUE(core.LoadGame(made.Rom));
    core.Run(Frames);
    const TFrameDifference difference =
        CompareFrames(LowResolution(core.Frame()), ReadPreviewFrame(dir.Read("frame.bmp")));
    EXPECT_EQ(difference.Lines, 0) << "first differing line " << difference.First;
}

// The first set, the first of the second and third pieces (banks 2 and 3), and the last.
INSTANTIATE_TEST_SUITE_P(Headings, HeadingSetOnTheConsole, ::testing::Values(0, 22, 44, 63));

} // namespace
