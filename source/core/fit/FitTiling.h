#pragma once

#include "FitCells.h"
#include "FitJobs.h"
#include "FitPicture.h"
#include "PaletteFit.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// What every stage of one lossy fit reads.
struct TFitWork {
    const TFitCells* Cells = nullptr;
    const TFitOptions* Options = nullptr;
    const TFitControl* Control = nullptr;
    int Threads = 1;
    bool AnyClear = false;                                  // palette entry 0 is kept for clear pixels
    const std::vector<std::uint16_t>* OwnColours = nullptr; // the picture's opaque 15-bit colours

    // Opaque colours the palette may hold: one entry goes to clear pixels when there are any.
    int OpaqueBudget() const { return std::max(1, Options->Colors - (AnyClear ? 1 : 0)); }
    int FirstOpaque() const { return AnyClear ? 1 : 0; }
};

// The tiles, palette and owners that the stages refine in turn. A copy is a state to come back to.
struct TTiling {
    int TileCount = 0;
    std::vector<int> Owner;   // distinct cell -> tile
    std::vector<float> Error; // its weighted squared error there
    std::vector<TRgb> Means;  // each tile's pixels as wanted, 64 a tile
    std::vector<float> ClearShare;
    std::vector<float> TileWeights;
    std::vector<TRgb> Palette;
    std::size_t FixedEnd = 0; // entries before it never move: the picture's own colours
    std::vector<std::uint8_t> TileIndices;
};

// Every cell to its nearest of the tiles' coordinates; whether any owner changed. Each cell's
// answer is the same whichever thread finds it.
bool AssignCells(const TFitWork& work, TTiling& tiling, const std::vector<float>& coordinates);

// The cell that costs most where it is, of those not yet taken, and marks it taken; -1 if none.
int WorstCell(const TTiling& tiling, std::vector<std::uint8_t>& taken);

// The cells of each tile in the order of the cells: tile t's are members[from[t]..from[t + 1]).
void TileMembers(const TTiling& tiling, std::vector<int>& from, std::vector<int>& members);

// Calls add(t, cell) for each tile's own cells in the order of the cells, tiles side by side on
// the threads: sums made so have the same bits on any number of them.
template <typename TAdd> void ForEachTile(const TFitWork& work, const TTiling& tiling, const TAdd& add) {
    std::vector<int> from, members;
    TileMembers(tiling, from, members);
    FitJobs::For(work.Threads, tiling.TileCount, 4, [&](int first, int last) {
        for (int t = first; t < last; ++t)
            for (int k = from[t]; k < from[t + 1]; ++k)
                add(t, members[k]);
    });
}

// Each tile's pixels as the weighted mean of its cells, and how much of each pixel is clear; a
// tile without cells takes over the costliest cell, which it then fits exactly.
void TileMeans(const TFitWork& work, TTiling& tiling);

double TotalError(const TTiling& tiling);
