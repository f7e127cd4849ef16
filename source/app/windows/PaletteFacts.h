#pragma once

#include "UMode7Data.h"

#include <QString>
#include <array>
#include <cstdint>

// How the map uses each palette entry: the pixels of the map picture that show it, and the tiles
// placed on the map that hold it at least once.
struct TPaletteFacts {
    std::array<std::uint32_t, 256> MapPixels{};
    std::array<std::uint16_t, 256> Tiles{};
};

TPaletteFacts CountPaletteUse(const TMode7Data& data);

// The swatch's tooltip for entry index (0 to 255): index in decimal and hex, the colour, the word
// the palette file holds for it, and its use.
QString PaletteEntryText(const TMode7Data& data, const TPaletteFacts& facts, int index);

// The tile list's tooltip for tile (0 to 255): the cells that show it and the VRAM word where its
// first pixel lies.
QString TileSlotText(const TMode7Data& data, int tile);
