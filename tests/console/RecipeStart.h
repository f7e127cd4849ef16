#pragma once

// The start a game has anyway, around the README's recipes: native mode, forced blank, the video
// registers cleared and the sprites moved off the screen, the palette upload, and after the recipe
// the screen turned on. Put first in CODE, so that it starts at $8000.

#include "ConsoleSupport.h"
#include "RomImage.h"
#include "ToolRun.h"

#include <string>
#include <vector>

// From reset to forced blank with every register a Mode 7 frame depends on set; A 8 bits, X 16.
inline constexpr const char* GameStart = R"(.p816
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
)";

// The palette into CGRAM, the usual DMA.
inline constexpr const char* PaletteUpload = R"(        stz $2121               ; CGRAM from colour 0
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
)";

// The recipe's mode7_setup, then the screen on.
inline constexpr const char* ScreenOn = R"(        jsr mode7_setup
        sep #$20
        lda #$0F
        sta $2100               ; the screen on, full brightness
forever:
        bra forever
)";

inline constexpr std::size_t RecipeBank = 0x8000;

struct TRecipeRom {
    std::string Failure; // empty when it was made
    std::vector<std::uint8_t> Rom;
};

// Assembles game.s and links it with layout.cfg (files in dir) as the README's commands do, with
// the folder and `includeDirs` searched, into a ROM of `banks` LoROM banks; then the reset vector
// ($8000, where the start is) and the header are filled in, as a game's build does.
inline TRecipeRom LinkRecipeRom(const TTempDir& dir, const std::vector<std::string>& includeDirs,
                                std::size_t banks) {
    std::vector<std::string> ca65 = {"ca65", "--bin-include-dir", dir.Root(), "-I", dir.Root()};
    for (const std::string& folder : includeDirs) {
        ca65.push_back("-I");
        ca65.push_back(folder);
    }
    ca65.insert(ca65.end(), {"-o", dir.Path("game.o"), dir.Path("game.s")});
    const TToolRun assembled = RunTool(ca65);
    if (assembled.ExitCode != 0) return {"ca65: " + assembled.Output, {}};
    const TToolRun linked =
        RunTool({"ld65", "-C", dir.Path("layout.cfg"), "-o", dir.Path("game.sfc"), dir.Path("game.o")});
    if (linked.ExitCode != 0) return {"ld65: " + linked.Output, {}};
    TRecipeRom made{{}, dir.Read("game.sfc")};
    if (made.Rom.size() != banks * RecipeBank)
        return {"the layout made " + std::to_string(made.Rom.size()) + " bytes", {}};
    // The code must leave the header and the vectors free for them.
    for (std::size_t at = RomHeader::Title; at < RecipeBank; ++at)
        if (made.Rom[at] != 0) return {"the code reaches into the header", {}};
    constexpr std::size_t ResetVector = 0x7FFC; // in emulation mode, where the console starts
    made.Rom[ResetVector] = 0x00;
    made.Rom[ResetVector + 1] = 0x80;
    WriteRomHeader(made.Rom, "README RECIPE");
    return made;
}
