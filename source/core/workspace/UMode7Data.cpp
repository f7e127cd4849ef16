/*
 * Sets up the workspace with its default contents and redraws the map picture from the tables.
 * Pixels and colours are refreshed separately: RenderTilemap writes only indices, ApplyPalette
 * only the colour table. Code that changes both the tables and the palette therefore has to call
 * both.
 */
#include "UMode7Data.h"

#include <algorithm>
#include <cstring>

const char* RefusalText(TLoadResult result) {
    switch (result) {
    case TLoadResult::Done:
        return "";
    case TLoadResult::FileTooSmall:
        return "file too small";
    case TLoadResult::BadColorDepth:
        return "color depth must be 1, 4 or 8 bits per pixel";
    case TLoadResult::FileTooLarge:
        return "file too large";
    }
    return "";
}

TMode7Data::TMode7Data() {
    // The palette must be set first, because PrepareBitmap hands it to the picture.
    Palette = DefaultPalette();
    PrepareBitmap(MapPicture, MapSide);
}

TPalette TMode7Data::DefaultPalette() {
    // Blue fades into red from top to bottom of the 16 x 16 swatch while green grows from left
    // to right, so that every entry is told apart and none is black or white.
    TPalette palette{};
    for (int n = 0; n < 256; ++n) {
        int i = n / 16;
        int j = n % 16;
        // Every channel is a multiple of 16, so the defaults survive the console's five-bit
        // channels unchanged. Entry 37 has i = 2 and j = 5: red 32, green 80, blue 208.
        palette[n].Red = static_cast<std::uint8_t>(16 * i);
        palette[n].Green = static_cast<std::uint8_t>(16 * j);
        palette[n].Blue = static_cast<std::uint8_t>(240 - 16 * i);
        palette[n].Reserved = 0;
    }
    return palette;
}

void TMode7Data::PrepareBitmap(TIndexedPicture& picture, int n) const {
    picture.SetSize(n, n);
    ApplyPalette(picture);
}

void TMode7Data::ApplyPalette(TIndexedPicture& picture) const {
    picture.ColorTable = Palette;
}

void TMode7Data::RenderTilemap() {
    for (int y = 0; y < MapCells; ++y) {
        for (int x = 0; x < MapCells; ++x) {
            // A byte-sized tile number keeps this inside the bank: 255 * 64 is the start of its
            // last tile.
            const std::uint8_t* tile = Tiles.data() + Tilemap[y * MapCells + x] * TileBytes;
            for (int r = 0; r < CellSide; ++r)
                std::memcpy(MapPicture.Row(y * CellSide + r) + x * CellSide, tile + r * CellSide, CellSide);
        }
    }
}

bool TMode7Data::TilesEqual(const std::uint8_t* a, const std::uint8_t* b) {
    return std::memcmp(a, b, TileBytes) == 0;
}
