#pragma once

#include "PaletteFit.h"

#include <array>
#include <cstdint>
#include <vector>

// The last stage of a lossy fit, exact in integers: every cell on the tile that shows it with the
// least squared error against the picture (the measure of the fit's PSNR), a clear pixel only ever
// on the clear entry and an opaque one never; tiles left without cells (tiles made equal among
// them) given to the cells that gain most; palette entries left over given to the tile pixels that
// gain most.

struct TFinishCells {
    std::vector<std::array<std::uint8_t, 192>> Rgb; // red, green, blue of each pixel; clear pixels 0
    std::vector<std::uint64_t> Clear;               // bit p: pixel p is clear
    std::vector<std::int64_t> Weights;              // how often each cell occurs on the map
};

struct TFinishState {
    // Console colours as shown (levels 0..255 the console can show); with a clear entry, entry 0
    // is black and only clear pixels use it.
    std::vector<TRgb> Palette;
    std::vector<std::array<std::uint8_t, 64>> Tiles;
    std::vector<int> Owner; // distinct cell -> tile
};

struct TFinishBudgets {
    int Tiles = 256;
    int Colours = 256; // the clear entry among them
    bool ClearEntry = false;
    bool Dithered = false; // tiles keep their pixels' pattern; only colours and owners move
    int Threads = 1;
    std::vector<TRgb> Fixed; // palette colours that stay as they are (the picture's own)
};

// Finishes state for cells within the budgets. Owner may start anywhere; tiles without cells are
// free slots. The result does not depend on threads.
void FinishFit(const TFinishCells& cells, TFinishState& state, const TFinishBudgets& budgets);

// The palette entry from first on that serves a tile pixel best: for weight cells whose channels
// add up to sums (red, green, blue), the entry k that makes weight * |v_k|^2 - 2 sums . v_k least,
// that is the one nearest their mean, the lowest of equally good ones; -1 without entries. Looks
// at far fewer entries than all of them, with the same answer.
class TEntrySearch {
  public:
    TEntrySearch(const std::vector<TRgb>& palette, int first);
    int Best(std::int64_t weight, const std::int64_t* sums) const;

  private:
    const std::vector<TRgb>& Palette_;
    std::vector<int> ByGreen_;
    std::vector<std::int64_t> Greens_, Reds_, Blues_;
};
