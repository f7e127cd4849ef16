/*
 * Draws each tile's wanted pixels in palette entries, and puts tiles and cells so drawn into the
 * space where cells are matched to tiles. Indices hold only for the palette and means they were
 * made from, so after either changes the tiles are quantised again before coordinates are taken or
 * cells assigned. Tiles run side by side: each writes only its own 64 indices, and all share one
 * constant colour search.
 */
#include "FitQuantise.h"

#include <array>

namespace {

void QuantiseTile(const TFitWork& work, TTiling& tiling, int t, const TColourSearch& search) {
    static constexpr int Bayer[64] = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                                      12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                                      3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                                      15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
    constexpr float OrderedStrength = 12.0f;
    const TDither dither = work.Options->Dither;
    std::array<TRgb, 64> wanted;
    // A copy, because diffusion adds error to pixels still to come and the tile's means must stay
    // as they are.
    for (int p = 0; p < 64; ++p)
        wanted[p] = tiling.Means[std::size_t(t) * 64 + p];
    for (int p = 0; p < 64; ++p) {
        std::uint8_t& index = tiling.TileIndices[std::size_t(t) * 64 + p];
        // A share of exactly a half stays opaque. A clear pixel passes no error on, and error
        // already spread to it is dropped.
        if (work.AnyClear && tiling.ClearShare[std::size_t(t) * 64 + p] > 0.5f) {
            index = 0;
            continue;
        }
        TRgb target = wanted[p];
        if (dither == TDither::Ordered) {
            // Centred on zero: entry 0 shifts by about -5.9 and entry 63 by +5.9, the same on all
            // three channels.
            const float offset = ((Bayer[p] + 0.5f) / 64.0f - 0.5f) * OrderedStrength;
            for (float& c : target)
                c += offset;
        }
        index = static_cast<std::uint8_t>(search.Nearest(target));
        if (dither == TDither::Diffusion) {
            // Floyd-Steinberg, kept inside the tile.
            const TRgb& got = tiling.Palette[index];
            const int x = p % 8, y = p / 8;
            const auto spread = [&](int dx, int dy, float share) {
                // Shares that would leave the tile are lost, not moved elsewhere. From the
                // top-left pixel, an error of 16 sends 7 right, 5 down and 1 diagonally; the 3 for
                // down-left vanish.
                if (x + dx < 0 || x + dx > 7 || y + dy > 7) return;
                TRgb& next = wanted[(y + dy) * 8 + x + dx];
                for (int ch = 0; ch < 3; ++ch)
                    next[ch] += (target[ch] - got[ch]) * share;
            };
            spread(1, 0, 7.0f / 16);
            spread(-1, 1, 3.0f / 16);
            spread(0, 1, 5.0f / 16);
            spread(1, 1, 1.0f / 16);
        }
    }
}

} // namespace

void QuantiseTiles(const TFitWork& work, TTiling& tiling) {
    // Sized before the threads start, so that they write into storage that no longer moves.
    tiling.TileIndices.assign(std::size_t(tiling.TileCount) * 64, 0);
    const TColourSearch search(tiling.Palette, work.FirstOpaque());
    FitJobs::For(work.Threads, tiling.TileCount, 4, [&](int first, int last) {
        for (int t = first; t < last; ++t)
            QuantiseTile(work, tiling, t, search);
    });
}

std::vector<float> QuantisedCoordinates(const TFitWork& work, const TTiling& tiling) {
    std::vector<float> quantised(std::size_t(tiling.TileCount) * TCellSpace::Dim);
    for (int t = 0; t < tiling.TileCount; ++t) {
        TCellSpace::TRgbCell cell;
        for (int p = 0; p < 64; ++p) {
            const int index = tiling.TileIndices[std::size_t(t) * 64 + p];
            // Entry 0 stands for clear only when the work has clear pixels; otherwise it is an
            // ordinary colour.
            for (int ch = 0; ch < 3; ++ch)
                cell[p * 3 + ch] = work.AnyClear && index == 0 ? ClearPlace : tiling.Palette[index][ch];
        }
        work.Cells->Space.Transform(cell, &quantised[std::size_t(t) * TCellSpace::Dim]);
    }
    return quantised;
}

// Undithered, even when the tiles are dithered. MoveTiles uses it to judge a cell as a replacement
// tile before paying for a refit.
TCellSpace::TRgbCell QuantisedCell(const TFitWork& work, const TTiling& tiling, int cell) {
    const TFitCells& cells = *work.Cells;
    const TColourSearch search(tiling.Palette, work.FirstOpaque());
    TCellSpace::TRgbCell out;
    for (int p = 0; p < 64; ++p) {
        const bool clear = work.AnyClear && cells.Clear[cell][p] > 0.5f;
        const TRgb pixel = {cells.Rgb[cell][p * 3], cells.Rgb[cell][p * 3 + 1], cells.Rgb[cell][p * 3 + 2]};
        const TRgb& colour = tiling.Palette[search.Nearest(pixel)];
        for (int ch = 0; ch < 3; ++ch)
            out[p * 3 + ch] = clear ? ClearPlace : colour[ch];
    }
    return out;
}

// Matching against the tiles as drawn, not their means, makes the errors that Refine compares
// include what the palette and dithering cost.
void AssignToQuantisedTiles(const TFitWork& work, TTiling& tiling) {
    AssignCells(work, tiling, QuantisedCoordinates(work, tiling));
}
