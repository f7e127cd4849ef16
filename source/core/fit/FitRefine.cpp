#include "FitRefine.h"

#include "FitPaletteChoice.h"
#include "FitProgress.h"
#include "FitQuantise.h"

#include <cmath>

namespace {

constexpr int Dim = TCellSpace::Dim;
constexpr int CellCount = TMode7Data::CellCount;

constexpr double Settled = 1e-4;
// Tile moves tried after the refits, and the refit passes after a move that gains. Refits after
// moves stop once they have assigned MoveWork cells in all: a few on a photograph, where a move
// gains little, and dozens on pixel art of few distinct cells, where each gains much.
constexpr int TileMoves = 64;
constexpr int MovePasses = 2;
constexpr std::int64_t MoveWork = std::int64_t{8} * CellCount;

// How the total error changes when tile's quantised form becomes the one in moved (its other tiles
// unchanged) and every cell goes to its nearest tile.
double MoveGain(const TFitWork& work, const TTiling& tiling, const std::vector<float>& moved, int tile) {
    const TFitCells& cells = *work.Cells;
    const float* added = &moved[std::size_t(tile) * Dim];
    const TCentreTable table(moved.data(), tiling.TileCount);
    return FitJobs::Sum(work.Threads, cells.Count(), AssignChunk, [&](int from, int to) {
        double gain = 0;
        for (int i = from; i < to; ++i) {
            const float* x = cells.CoordinatesOf(i);
            if (tiling.Owner[i] == tile) {
                float distance = 0;
                NearestCentre(x, table, -1, distance);
                gain += double(distance) * cells.Weights[i] - tiling.Error[i];
                continue;
            }
            // Only a cell that the new tile fits better than its own changes.
            const float limit = cells.Weights[i] > 0 ? tiling.Error[i] / cells.Weights[i] : 0;
            float sum = 0;
            for (int d = 0; d < Dim && sum < limit; ++d)
                sum += (x[d] - added[d]) * (x[d] - added[d]);
            if (sum < limit) gain += double(sum) * cells.Weights[i] - tiling.Error[i];
        }
        return gain;
    });
}

// What each tile's cells would lose at most if it went: its weight times the distance to the
// nearest other tile, both as quantised.
std::vector<double> RemovalCosts(const TTiling& tiling, const std::vector<float>& quantised) {
    std::vector<double> costs(tiling.TileCount);
    for (int t = 0; t < tiling.TileCount; ++t) {
        double nearest = INFINITY;
        for (int u = 0; u < tiling.TileCount; ++u)
            if (u != t) {
                const float* a = &quantised[std::size_t(t) * Dim];
                const float* b = &quantised[std::size_t(u) * Dim];
                float sum = 0;
                for (int d = 0; d < Dim && sum < nearest; ++d)
                    sum += (a[d] - b[d]) * (a[d] - b[d]);
                nearest = std::min(nearest, double(sum));
            }
        costs[t] = nearest * tiling.TileWeights[t];
    }
    return costs;
}

} // namespace

double Refine(const TFitWork& work, TTiling& tiling, int passes, int fromPercent, int toPercent) {
    QuantiseTiles(work, tiling);
    AssignToQuantisedTiles(work, tiling);
    double best = TotalError(tiling);
    TTiling kept = tiling;
    for (int pass = 0; pass < passes; ++pass) {
        TileMeans(work, tiling);
        RefitTilePalette(work, tiling);
        QuantiseTiles(work, tiling);
        AssignToQuantisedTiles(work, tiling);
        const double error = TotalError(tiling);
        if (fromPercent < toPercent)
            FitStep(*work.Control, fromPercent + (toPercent - fromPercent) * pass / passes);
        if (!(error < best)) break;
        const bool settled = error > best * (1 - Settled);
        best = error;
        kept = tiling;
        if (settled) break;
    }
    tiling = std::move(kept);
    return best;
}

void MoveTiles(const TFitWork& work, TTiling& tiling, int fromPercent, int toPercent) {
    const TFitCells& cells = *work.Cells;
    if (tiling.TileCount < 2 || tiling.TileCount >= cells.Count()) return;
    double error = TotalError(tiling);
    std::vector<std::uint8_t> seeded(cells.Rgb.size(), 0);
    std::vector<std::uint8_t> tried(tiling.TileCount, 0);
    std::vector<float> quantised = QuantisedCoordinates(work, tiling);
    std::vector<double> costs = RemovalCosts(tiling, quantised);
    std::int64_t spent = 0;
    for (int move = 0; move < TileMoves && spent < MoveWork; ++move) {
        FitStep(*work.Control, fromPercent + (toPercent - fromPercent) * move / TileMoves);
        // The untried tile that the others could best do without.
        int tile = -1;
        for (int t = 0; t < tiling.TileCount; ++t)
            if (!tried[t] && (tile < 0 || costs[t] < costs[tile])) tile = t;
        const int cell = WorstCell(tiling, seeded);
        if (tile < 0 || cell < 0) break;
        tried[tile] = 1;
        // The move's gain with the tiles as they are is found exactly and cheaply (only the moved
        // tile's own cells need a new nearest tile); only a move that gains is refitted.
        std::vector<float> moved = quantised;
        cells.Space.Transform(QuantisedCell(work, tiling, cell), &moved[std::size_t(tile) * Dim]);
        if (!(MoveGain(work, tiling, moved, tile) < 0)) continue;
        TTiling before = tiling;
        for (int p = 0; p < 64; ++p) {
            tiling.Means[std::size_t(tile) * 64 + p] = {cells.Rgb[cell][p * 3], cells.Rgb[cell][p * 3 + 1],
                                                        cells.Rgb[cell][p * 3 + 2]};
            tiling.ClearShare[std::size_t(tile) * 64 + p] = cells.Clear[cell][p];
        }
        const double refitted = Refine(work, tiling, MovePasses);
        spent += std::int64_t(cells.Rgb.size()) * (MovePasses + 1);
        if (refitted < error) {
            error = refitted;
            quantised = QuantisedCoordinates(work, tiling);
            costs = RemovalCosts(tiling, quantised);
            std::fill(tried.begin(), tried.end(), 0);
        } else {
            tiling = std::move(before);
        }
    }
}
