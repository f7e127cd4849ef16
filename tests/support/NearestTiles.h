#pragma once

// Whether a fit left any cell on a tile that shows it worse than another tile of the result does,
// measured as the printed PSNR measures (the picture at the top-left of the map, the rest black).

#include "ConsoleColour.h"
#include "RgbaPicture.h"
#include "UMode7Data.h"

#include <array>
#include <cstdint>
#include <vector>

namespace nearest_tiles {

constexpr int Side = TMode7Data::MapSide;
constexpr int Cells = TMode7Data::MapCells;

// The picture as laid on the map at the top-left: each pixel's colour as measured (clear pixels
// black) and whether it is clear; outside the picture, opaque black.
struct TWanted {
    std::vector<std::array<int, 3>> Rgb = std::vector<std::array<int, 3>>(std::size_t(Side) * Side);
    std::vector<bool> Clear = std::vector<bool>(std::size_t(Side) * Side);
};

inline TWanted Wanted(const TRgbaPicture& picture) {
    TWanted wanted;
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x) {
            const std::uint8_t* in = &picture.Pixels[(std::size_t(y) * picture.Width + x) * 4];
            const std::size_t at = std::size_t(y) * Side + x;
            wanted.Clear[at] = in[3] == 0;
            if (in[3] != 0) wanted.Rgb[at] = {in[0], in[1], in[2]};
        }
    return wanted;
}

// The result's tiles, each as the palette indices a cell using it shows.
inline std::vector<std::array<std::uint8_t, 64>> TilesOf(const TMode7Data& data) {
    std::vector<std::array<std::uint8_t, 64>> tiles(data.TileCount);
    std::vector<bool> seen(data.TileCount, false);
    for (int c = 0; c < Cells * Cells; ++c) {
        const int t = data.Tilemap[c];
        if (seen[t]) continue;
        seen[t] = true;
        for (int p = 0; p < 64; ++p)
            tiles[t][p] = data.MapPicture.Row((c / Cells) * 8 + p / 8)[(c % Cells) * 8 + p % 8];
    }
    return tiles;
}

// The squared error of map cell c shown by tile, as the printed PSNR counts it.
inline std::int64_t CellError(const TMode7Data& data, const TWanted& wanted, int c,
                              const std::array<std::uint8_t, 64>& tile) {
    std::int64_t error = 0;
    for (int p = 0; p < 64; ++p) {
        const std::size_t at = std::size_t((c / Cells) * 8 + p / 8) * Side + (c % Cells) * 8 + p % 8;
        const TColorEntry entry = data.Palette[tile[p]];
        const std::array<int, 3> shown = {ConsoleColour::Shown(entry.Red >> 3),
                                          ConsoleColour::Shown(entry.Green >> 3),
                                          ConsoleColour::Shown(entry.Blue >> 3)};
        for (int ch = 0; ch < 3; ++ch)
            error += std::int64_t(shown[ch] - wanted.Rgb[at][ch]) * (shown[ch] - wanted.Rgb[at][ch]);
    }
    return error;
}

// The map cells that cover some of the picture, and one cell of the fill beyond it.
inline std::vector<int> CellsToCheck(const TRgbaPicture& picture) {
    std::vector<int> cells;
    for (int cy = 0; cy < Cells; ++cy)
        for (int cx = 0; cx < Cells; ++cx)
            if (cx * 8 < picture.Width && cy * 8 < picture.Height) cells.push_back(cy * Cells + cx);
    if (picture.Width < Side - 8) cells.push_back(Cells - 1);
    return cells;
}

} // namespace nearest_tiles

// How many cells of the map that cover the picture (and one of the fill beyond) sit on a tile that
// is not their nearest.
inline int CellsOffNearestTile(const TMode7Data& data, const TRgbaPicture& picture) {
    using namespace nearest_tiles;
    const TWanted wanted = Wanted(picture);
    const auto tiles = TilesOf(data);
    int off = 0;
    for (int cell : CellsToCheck(picture)) {
        const std::int64_t own = CellError(data, wanted, cell, tiles[data.Tilemap[cell]]);
        std::int64_t nearest = own;
        for (const auto& tile : tiles)
            nearest = std::min(nearest, CellError(data, wanted, cell, tile));
        off += own > nearest;
    }
    return off;
}
