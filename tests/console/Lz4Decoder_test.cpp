// The console's LZ4 decoder (source/rom/lz4.s) on the emulator core: a small ROM of ours unpacks the
// two blocks that convert --compress lz4 writes into work RAM and uploads them to VRAM, which must
// then hold the VRAM image that --vram writes, word for word. The include's segments are linked in
// 32 KiB LoROM banks of their own; a block split across a bank's end is read on from the next bank.
// The ROM counts frames and lines around the decoding, so the test reports the decoder's speed.

#include "BmpBuilder.h"
#include "ConsoleSupport.h"
#include "FitPictures.h"
#include "PngBuilder.h"
#include "RecipeStart.h"
#include "RomImage.h"
#include "ToolRun.h"

#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Bank = 0x8000;
constexpr std::size_t PlaneBytes = 16384;
constexpr int LinesPerFrame = 262;      // NTSC, not interlaced
constexpr int FramesToRun = 40;         // enough for the slowest picture here; the decoder reports when done
constexpr std::size_t Buffer = 0x10000; // bank $7F in the work RAM the core shows

// Where the ROM leaves its figures in work RAM (bank $7E); $0200 counts the NMIs.
namespace Result {
constexpr std::size_t Start = 0x0202;   // frames (16-bit) and V counter (16-bit) before decoding
constexpr std::size_t Decoded = 0x0206; // the same after both blocks
constexpr std::size_t Uploaded = 0x020A;
constexpr std::size_t Done = 0x020E; // $A5 once everything ran
} // namespace Result

// The test's program after a game's start, linked with the decoder's object: NMI counting frames, both blocks
// decoded into bank $7F (the tilemap at $0000, the tile pixels at $4000), both planes uploaded, a stamp of
// the time taken after each step. The data (labels t_map_lz4, t_tiles_lz4) follow from the source that
// includes this.
constexpr const char* Program = R"(        jmp main
.import lz4_decode, lz4_upload_tilemap, lz4_upload_tiles
.importzp lz4_source, lz4_dest, lz4_size

.macro stamp at                 ; NMI count and V counter, read again if an NMI came between
        rep #$20
        .a16
:       lda f:$7E0000 + $0200
        sta f:$7E0000 + at
        sep #$20
        .a8
        lda f:$00213F           ; resets the counters' read order
        lda f:$002137           ; latches H and V
        lda f:$00213D
        sta f:$7E0000 + at + 2
        lda f:$00213D
        and #$01
        sta f:$7E0000 + at + 3
        rep #$20
        .a16
        lda f:$7E0000 + $0200
        cmp f:$7E0000 + at
        bne :-
.endmacro

.macro decode block, address
        rep #$20
        .a16
        lda #.loword(block)
        sta lz4_source
        lda #address
        sta lz4_dest
        lda #16384
        sta lz4_size
        sep #$20
        .a8
        lda #^block
        sta lz4_source + 2
        jsl lz4_decode
.endmacro

main:                           ; after the game's start: forced blank, A 8 bits, X 16
        rep #$20
        .a16
        lda #0
        sta f:$7E0200
        sta f:$7E020E
        sep #$20
        .a8
        lda #$80
        sta $4200               ; NMI on, to count frames
        stamp $0202
        decode t_map_lz4, $0000
        decode t_tiles_lz4, $4000
        stamp $0206
        rep #$20
        .a16
        stz lz4_dest
        jsl lz4_upload_tilemap
        lda #$4000
        sta lz4_dest
        jsl lz4_upload_tiles
        stamp $020A
        sep #$20
        .a8
        lda #$A5
        sta f:$7E020E
forever:
        bra forever

nmi:
        rep #$20
        .a16
        pha
        lda f:$7E0200
        inc a
        sta f:$7E0200
        pla
        rti

.segment "VECTORS"
        .word 0, 0, 0, 0, 0, nmi, 0, 0        ; native mode
        .word 0, 0, 0, 0, 0, 0, start, 0      ; emulation mode
)";

constexpr const char* LayoutStart = R"(MEMORY {
    ZP:    start = $0000,   size = $0100, type = rw;
    BANK0: start = $008000, size = $8000, type = ro, fill = yes, file = %O;
    BANK1: start = $018000, size = $8000, type = ro, fill = yes, file = %O;
    BANK2: start = $028000, size = $8000, type = ro, fill = yes, file = %O;
    BANK3: start = $038000, size = $8000, type = ro, fill = yes, file = %O;
}
SEGMENTS {
    ZEROPAGE: load = ZP,    type = zp;
    CODE:     load = BANK0, type = ro;
    VECTORS:  load = BANK0, type = ro, start = $00FFE0;
)";

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A 1024 x 1024 8-bit picture of random pixels: 256 tiles of noise, a tile plane that LZ4 cannot
// pack (long literal runs) and a tilemap of one long count.
std::vector<std::uint8_t> NoisePicture() {
    TBmpFile bmp;
    bmp.Width = 1024;
    bmp.Height = 1024;
    for (int i = 0; i < 256; ++i)
        bmp.Colors.push_back(BmpColor(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i ^ 0x55), 9));
    std::mt19937 random(31);
    bmp.Pixels.resize(1024 * 1024);
    for (std::uint8_t& pixel : bmp.Pixels)
        pixel = static_cast<std::uint8_t>(random() >> 24);
    return BuildBmp(bmp);
}

struct TDecoderCase {
    const char* Name;
    const char* Command; // convert or fit
    const char* Sample;  // a shipped sample, or nullptr for Make's picture
    std::vector<std::uint8_t> (*Make)();
    // 0: the include's segments, each in a bank of its own. Otherwise the tile block is split this
    // many bytes from its start: the first part ends bank 1, the rest starts bank 2.
    std::size_t Split;
};

void PrintTo(const TDecoderCase& c, std::ostream* out) {
    *out << c.Name;
}

std::vector<std::uint8_t> Photograph() {
    return EncodeRgbaPng(MakeFitPicture(FitPictureSet()[1])); // photo_small: 640 x 480
}

struct TDecoderRom {
    std::string Failure;
    std::vector<std::uint8_t> Rom;
    std::vector<std::uint8_t> Vram; // the VRAM image convert wrote
    std::size_t TileBlock = 0;
};

TDecoderRom MakeDecoderRom(TTempDir& dir, const TDecoderCase& c) {
    const std::string picture =
        c.Sample ? std::string(TARNWICK_SAMPLES_DIR "/") + c.Sample
                 : dir.Write(std::string(c.Command) == "fit" ? "picture.png" : "picture.bmp", c.Make());
    // The VRAM image goes to standard output, which the include does not name.
    const TCliRun converted =
        RunCli({c.Command, picture, "--vram", "-", "--compress", "lz4", "--include", dir.Path("t.inc")},
               dir.Path("t.vram"));
    if (converted.ExitCode != 0) return {std::string(c.Command) + ": " + converted.Err, {}, {}, 0};
    const std::size_t tileBlock = dir.Read("t.tiles.lz4").size();
    std::string data, layout = LayoutStart;
    if (c.Split == 0) {
        data = ".include \"t.inc\"\n";
        layout += "    T_MAP_LZ4:   load = BANK1, type = ro;\n    T_TILES_LZ4: load = BANK2, type = ro;\n";
    } else {
        if (c.Split >= tileBlock) return {"the split is past the block's end", {}, {}, 0};
        const std::string split = std::to_string(c.Split);
        data = ".segment \"MAP\"\nt_map_lz4:\n    .incbin \"t.map.lz4\"\n"
               ".segment \"SPLIT_A\"\nt_tiles_lz4:\n    .incbin \"t.tiles.lz4\", 0, " +
               split + "\n.segment \"SPLIT_B\"\n    .incbin \"t.tiles.lz4\", " + split + "\n";
        layout +=
            "    SPLIT_A: load = BANK1, type = ro, start = " + std::to_string(0x18000 + Bank - c.Split) +
            ";\n    SPLIT_B: load = BANK2, type = ro, start = $028000;\n"
            "    MAP:     load = BANK3, type = ro;\n";
    }
    layout += "}\n";
    dir.Write("game.s", Bytes(std::string(GameStart) + Program + data));
    dir.Write("game.cfg", Bytes(layout));
    // The decoder is an object of its own here, as a game's build may link it; the README's recipe
    // includes it instead.
    const std::pair<std::string, std::string> objects[] = {
        {dir.Path("game.s"), dir.Path("game.o")}, {TARNWICK_ROM_SOURCE_DIR "/lz4.s", dir.Path("lz4.o")}};
    for (const auto& [source, object] : objects) {
        const TToolRun assembled = RunTool({"ca65", "--bin-include-dir", dir.Root(), "-o", object, source});
        if (assembled.ExitCode != 0) return {"ca65: " + assembled.Output, {}, {}, 0};
    }
    const TToolRun linked = RunTool({"ld65", "-C", dir.Path("game.cfg"), "-o", dir.Path("game.sfc"),
                                     dir.Path("game.o"), dir.Path("lz4.o")});
    if (linked.ExitCode != 0) return {"ld65: " + linked.Output, {}, {}, 0};
    TDecoderRom made{{}, dir.Read("game.sfc"), dir.Read("t.vram"), tileBlock};
    if (made.Rom.size() != 4 * Bank)
        return {"the layout made " + std::to_string(made.Rom.size()) + " bytes", {}, {}, 0};
    WriteRomHeader(made.Rom, "LZ4 DECODER TEST");
    return made;
}

// Lines from one stamp to another: the NMI count steps at line 225, so lines since the last NMI
// are (V - 225) mod 262.
int LinesBetween(std::span<const std::uint8_t> ram, std::size_t from, std::size_t to) {
    auto at = [&](std::size_t stamp) {
        const auto frames = static_cast<int>(RamNumber(ram, stamp, 2));
        const auto v = static_cast<int>(RamNumber(ram, stamp + 2, 2));
        return frames * LinesPerFrame + (v - 225 + LinesPerFrame) % LinesPerFrame;
    };
    return at(to) - at(from);
}

class Lz4Decoder : public ::testing::TestWithParam<TDecoderCase> {};

TEST_P(Lz4Decoder, VramAfterTheUploadsIsTheVramImage) {
    REQUIRE_CONSOLE_CORE();
    if (!ToolOnPath("ca65") || !ToolOnPath("ld65")) GTEST_SKIP() << "cc65 is not installed (scripts/setup)";
    const TDecoderCase& c = GetParam();
    TTempDir dir;
    const TDecoderRom made = MakeDecoderRom(dir, c);
    ASSERT_EQ(made.Failure, "");
    TLibretroCore& core = *SharedCore();
    ASSERT_TRUE(core.LoadGame(made.Rom));
    core.Run(FramesToRun);
    const std::span<const std::uint8_t> ram = core.WorkRam();
    ASSERT_EQ(ram.size(), 0x20000u);
    ASSERT_EQ(ram[Result::Done], 0xA5) << "the ROM did not finish within " << FramesToRun << " frames";

    // Work RAM first, so that a fault shows whether the decoder or the upload made it.
    for (std::size_t i = 0; i < PlaneBytes; ++i) {
        ASSERT_EQ(ram[Buffer + i], made.Vram[2 * i]) << "tilemap byte " << i;
        ASSERT_EQ(ram[Buffer + PlaneBytes + i], made.Vram[2 * i + 1]) << "tile byte " << i;
    }
    const std::span<const std::uint8_t> vram = core.VideoRam();
    ASSERT_EQ(vram.size(), 0x10000u);
    EXPECT_TRUE(std::equal(made.Vram.begin(), made.Vram.begin() + 2 * PlaneBytes, vram.begin()));

    const int decoding = LinesBetween(ram, Result::Start, Result::Decoded);
    const int uploading = LinesBetween(ram, Result::Decoded, Result::Uploaded);
    ASSERT_GT(decoding, 0);
    const double perFrame = 2.0 * PlaneBytes * LinesPerFrame / decoding;
    std::cout << c.Name << ": blocks " << dir.Read("t.map.lz4").size() << " + " << made.TileBlock
              << " bytes decoded in " << decoding << " lines (" << perFrame
              << " bytes per frame), uploaded in " << uploading << " lines\n";
    RecordProperty("decoded_bytes_per_frame", static_cast<int>(perFrame));
    // A game shows its map by the 20th frame after reset: the decoding and the uploads fit well within.
    EXPECT_LT(decoding + uploading, 20 * LinesPerFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, Lz4Decoder,
    ::testing::Values(TDecoderCase{"sample", "convert", "track.bmp", nullptr, 0},
                      TDecoderCase{"noise", "convert", nullptr, NoisePicture, 0},
                      TDecoderCase{"fitted_photograph", "fit", nullptr, Photograph, 0},
                      TDecoderCase{"sample_split_after_one_byte", "convert", "track.bmp", nullptr, 1},
                      TDecoderCase{"sample_split_in_the_middle", "convert", "track.bmp", nullptr, 1800},
                      TDecoderCase{"noise_split_in_a_literal_run", "convert", nullptr, NoisePicture, 9000}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
