/*
 * Runs the two halves of a k-means round on a shared TTiling: cells pick their nearest tile, then
 * tiles become the weighted means of their cells. Assignment writes Owner and Error; the means
 * read Owner, and turn to Error only for tiles without weight. Error therefore still describes the
 * last assignment after the means have moved, and so does the total summed from it.
 */
#include "FitTiling.h"

#include <atomic>

bool AssignCells(const TFitWork& work, TTiling& tiling, const std::vector<float>& coordinates) {
    const TFitCells& cells = *work.Cells;
    const int n = cells.Count();
    tiling.Error.assign(n, 0);
    std::atomic<bool> changed{false};
    const TCentreTable table(coordinates.data(), tiling.TileCount);
    FitJobs::For(work.Threads, n, AssignChunk, [&](int from, int to) {
        bool moved = false;
        for (int i = from; i < to; ++i) {
            float distance = 0;
            // The old owner is read here before it is replaced, so Owner must already have an
            // entry for each cell.
            const int owner = NearestCentre(cells.CoordinatesOf(i), table, tiling.Owner[i], distance);
            moved = moved || owner != tiling.Owner[i];
            tiling.Owner[i] = owner;
            tiling.Error[i] = distance * cells.Weights[i];
        }
        // Gathered per chunk, so threads touch the shared flag at most once a chunk.
        if (moved) changed = true;
    });
    return changed;
}

int WorstCell(const TTiling& tiling, std::vector<std::uint8_t>& taken) {
    const std::vector<float>& error = tiling.Error;
    int worst = -1;
    // The strict comparison lets the lowest index win among equal errors.
    for (int i = 0; i < static_cast<int>(error.size()); ++i)
        if (!taken[i] && (worst < 0 || error[i] > error[worst])) worst = i;
    if (worst >= 0) taken[worst] = 1;
    return worst;
}

void TileMembers(const TTiling& tiling, std::vector<int>& from, std::vector<int>& members) {
    FitJobs::Group(tiling.Owner, tiling.TileCount, from, members);
}

void TileMeans(const TFitWork& work, TTiling& tiling) {
    const TFitCells& cells = *work.Cells;
    const int tiles = tiling.TileCount;
    tiling.Means.assign(std::size_t(tiles) * 64, TRgb{});
    tiling.ClearShare.assign(std::size_t(tiles) * 64, 0.0f);
    tiling.TileWeights.assign(tiles, 0.0f);
    std::vector<double> sums(std::size_t(tiles) * 64 * 4, 0.0);
    ForEachTile(work, tiling, [&](int t, int i) {
        tiling.TileWeights[t] += cells.Weights[i];
        // Four sums a pixel, 256 a tile: tile 2, pixel 5 starts at 2 * 256 + 5 * 4 = 532. Each
        // tile writes only its own slice, so no lock is needed.
        double* s = &sums[std::size_t(t) * 256];
        for (int p = 0; p < 64; ++p) {
            for (int ch = 0; ch < 3; ++ch)
                s[p * 4 + ch] += double(cells.Weights[i]) * cells.Rgb[i][p * 3 + ch];
            s[p * 4 + 3] += double(cells.Weights[i]) * cells.Clear[i][p];
        }
    });
    // Shared by all tiles below, so two empty ones never copy the same cell.
    std::vector<std::uint8_t> taken(cells.Rgb.size(), 0);
    for (int t = 0; t < tiles; ++t) {
        int from = -1;
        double total = tiling.TileWeights[t];
        // Also true for a tile whose cells all weigh zero. Owner and TileWeights stay as they are;
        // the copied cell changes tile only at a later assignment.
        if (total <= 0) {
            from = tiling.Error.empty() ? -1 : WorstCell(tiling, taken);
            // With no cell left to copy, the tile keeps its zeros.
            if (from < 0) continue;
            total = 1;
        }
        for (int p = 0; p < 64; ++p) {
            TRgb& mean = tiling.Means[std::size_t(t) * 64 + p];
            if (from >= 0) {
                mean = {cells.Rgb[from][p * 3], cells.Rgb[from][p * 3 + 1], cells.Rgb[from][p * 3 + 2]};
                tiling.ClearShare[std::size_t(t) * 64 + p] = cells.Clear[from][p];
                continue;
            }
            const double* s = &sums[std::size_t(t) * 256 + p * 4];
            mean = {float(s[0] / total), float(s[1] / total), float(s[2] / total)};
            tiling.ClearShare[std::size_t(t) * 64 + p] = float(s[3] / total);
        }
    }
}

double TotalError(const TTiling& tiling) {
    // Summed in double, as many small floats would lose digits in a float total.
    double total = 0;
    for (float e : tiling.Error)
        total += e;
    return total;
}
