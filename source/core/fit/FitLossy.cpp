#include "FitLossy.h"

#include "FitAssemble.h"
#include "FitClustering.h"
#include "FitFinish.h"
#include "FitPaletteChoice.h"
#include "FitProgress.h"
#include "FitRefine.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int Side = TMode7Data::MapSide;
constexpr int CellsPerRow = TMode7Data::MapCells;
constexpr int CellCount = TMode7Data::CellCount;

// Groupings tried from different seeds: as many as make RestartCells distinct cells in all, at most
// MaxRestarts. A photograph's 16,384 distinct cells get one; pixel art of a few thousand, several.
constexpr int RestartCells = 16384;
constexpr int MaxRestarts = 6;
constexpr std::uint64_t ClusterSeed = 0x7A11;

// One grouping of the cells from seed, refined; its error. Progress runs between the percents.
// blends: see ChooseTilePalette.
double Group(const TFitWork& work, TTiling& tiling, std::uint64_t seed, bool blends, int fromPercent,
             int toPercent) {
    const int middle = fromPercent + (toPercent - fromPercent) * 7 / 12;
    ClusterCells(work, tiling, seed, fromPercent, middle);
    TileMeans(work, tiling);
    ChooseTilePalette(work, tiling, blends);
    return Refine(work, tiling, MaxRefinePasses, middle, toPercent);
}

// The best of the groupings from the seeds, side by side on the threads; the first of the best
// wins, so that the threads never change which. With two kinds, every other grouping takes blends
// beside the picture's own colours (see ChooseTilePalette), and the best of each kind is returned,
// the kind without first: which serves a picture better shows only once both are finished.
std::vector<TTiling> BestGroupings(const TFitWork& work, int restarts, bool twoKinds) {
    std::vector<TTiling> tilings(restarts);
    std::vector<double> errors(restarts);
    TFitControl quiet;
    quiet.Cancelled = work.Control->Cancelled;
    TFitWork each = work;
    each.Control = &quiet;
    each.Threads = std::max(1, work.Threads / restarts);
    const auto blends = [&](int r) { return twoKinds && r % 2 == 1; };
    FitJobs::For(std::min(work.Threads, restarts), restarts, 1, [&](int from, int to) {
        for (int r = from; r < to; ++r)
            errors[r] = Group(each, tilings[r], ClusterSeed + r, blends(r), 0, 0);
    });
    std::vector<TTiling> best;
    for (const bool kind : {false, true}) {
        int chosen = -1;
        for (int r = 0; r < restarts; ++r)
            if (blends(r) == kind && (chosen < 0 || errors[r] < errors[chosen])) chosen = r;
        if (chosen >= 0) best.push_back(std::move(tilings[chosen]));
    }
    return best;
}

// The refined tiles and palette finished exactly against the picture (see FinishFit).
void Finish(const TFitWork& work, TTiling& tiling) {
    const TFitCells& cells = *work.Cells;
    constexpr int Dim = TCellSpace::Dim;
    TFinishCells finish;
    const int n = cells.Count();
    finish.Rgb.resize(n);
    finish.Clear.assign(n, 0);
    finish.Weights.resize(n);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < Dim; ++k)
            finish.Rgb[i][k] = static_cast<std::uint8_t>(cells.Rgb[i][k]);
        for (int p = 0; p < 64; ++p)
            if (cells.Clear[i][p] > 0) finish.Clear[i] |= std::uint64_t{1} << p;
        finish.Weights[i] = static_cast<std::int64_t>(cells.Weights[i]);
    }
    TFinishState state;
    state.Palette = tiling.Palette;
    state.Tiles.resize(tiling.TileCount);
    for (int t = 0; t < tiling.TileCount; ++t)
        std::memcpy(state.Tiles[t].data(), &tiling.TileIndices[std::size_t(t) * 64], 64);
    state.Owner = tiling.Owner;
    TFinishBudgets budgets;
    budgets.Tiles = work.Options->Tiles;
    budgets.Colours = work.Options->Colors;
    budgets.ClearEntry = work.AnyClear;
    budgets.Dithered = work.Options->Dither != TDither::None;
    budgets.Threads = work.Threads;
    // The picture's own colours, when the palette keeps them, stay as they are.
    const std::size_t first = work.FirstOpaque();
    budgets.Fixed.assign(tiling.Palette.begin() + static_cast<std::ptrdiff_t>(first),
                         tiling.Palette.begin() +
                             static_cast<std::ptrdiff_t>(std::max(tiling.FixedEnd, first)));
    FinishFit(finish, state, budgets);
    tiling.Palette = std::move(state.Palette);
    tiling.TileCount = static_cast<int>(state.Tiles.size());
    tiling.TileIndices.resize(std::size_t(tiling.TileCount) * 64);
    for (int t = 0; t < tiling.TileCount; ++t)
        std::memcpy(&tiling.TileIndices[std::size_t(t) * 64], state.Tiles[t].data(), 64);
    tiling.Owner = std::move(state.Owner);
}

// The map's palette indices: each cell drawn with its owner's tile.
std::vector<std::uint8_t> MapIndices(const TFitCells& cells, const TTiling& tiling) {
    std::vector<std::uint8_t> indices(std::size_t(Side) * Side);
    for (int c = 0; c < CellCount; ++c) {
        const std::uint8_t* tile = &tiling.TileIndices[std::size_t(tiling.Owner[cells.CellOf[c]]) * 64];
        const int x0 = (c % CellsPerRow) * 8, y0 = (c / CellsPerRow) * 8;
        for (int r = 0; r < 8; ++r)
            std::memcpy(&indices[std::size_t(y0 + r) * Side + x0], tile + r * 8, 8);
    }
    return indices;
}

// The finished tiling's squared error over the map, as the fit's PSNR counts it; a pixel clear on
// one side only counts more than any colour can.
std::int64_t FinishedError(const TFitWork& work, const TTiling& tiling) {
    const TFitCells& cells = *work.Cells;
    constexpr std::int64_t ClearMismatch = std::int64_t{1} << 24;
    return static_cast<std::int64_t>(
        FitJobs::Sum(work.Threads, cells.Count(), AssignChunk, [&](int from, int to) {
            std::int64_t sum = 0;
            for (int i = from; i < to; ++i) {
                const std::uint8_t* tile = &tiling.TileIndices[std::size_t(tiling.Owner[i]) * 64];
                std::int64_t cell = 0;
                for (int p = 0; p < 64; ++p) {
                    const bool clear = cells.Clear[i][p] > 0, shownClear = work.AnyClear && tile[p] == 0;
                    if (clear != shownClear) {
                        cell += ClearMismatch;
                        continue;
                    }
                    if (clear) continue;
                    for (int ch = 0; ch < 3; ++ch) {
                        const std::int64_t d = std::int64_t(tiling.Palette[tile[p]][ch]) -
                                               std::int64_t(cells.Rgb[i][p * 3 + ch]);
                        cell += d * d;
                    }
                }
                sum += cell * static_cast<std::int64_t>(cells.Weights[i]);
            }
            // Exact in a double: the whole map's error stays far below 2^53.
            return static_cast<double>(sum);
        }));
}

} // namespace

std::unique_ptr<TMode7Data> FitLossy(const TLaid& laid, const TFitOptions& options,
                                     const TFitControl& control, std::vector<std::uint16_t> distinct) {
    std::erase(distinct, ClearKey);
    TFitWork work;
    work.Options = &options;
    work.Control = &control;
    work.Threads = FitJobs::Threads(options.Jobs);
    work.AnyClear = laid.AnyClear;
    work.OwnColours = &distinct;
    TFitCells cells = CollectCells(laid, work.Threads);
    FitStep(control, 10);
    PlaceCells(cells, work.Threads);
    work.Cells = &cells;
    FitStep(control, 15);
    // A few distinct cells leave time for more than one grouping; the best one goes on to the tile
    // moves.
    const int restarts = std::clamp(RestartCells / cells.Count(), 1, MaxRestarts);
    TTiling tiling;
    if (restarts == 1) {
        Group(work, tiling, ClusterSeed, false, 15, 75);
        MoveTiles(work, tiling, 75, 90);
        FitStep(control, 90);
        Finish(work, tiling);
    } else {
        const bool ownColours = static_cast<int>(distinct.size()) <= work.OpaqueBudget();
        std::vector<TTiling> kinds = BestGroupings(work, restarts, ownColours);
        FitStep(control, 75);
        // Each kind moved and finished side by side; the lower error wins, the first on a tie.
        std::vector<std::int64_t> errors(kinds.size());
        TFitControl quiet;
        quiet.Cancelled = control.Cancelled;
        TFitWork each = work;
        each.Control = &quiet;
        each.Threads = std::max(1, work.Threads / static_cast<int>(kinds.size()));
        FitJobs::For(std::min<int>(work.Threads, static_cast<int>(kinds.size())),
                     static_cast<int>(kinds.size()), 1, [&](int from, int to) {
                         for (int k = from; k < to; ++k) {
                             MoveTiles(each, kinds[k], 0, 0);
                             Finish(each, kinds[k]);
                             errors[k] = FinishedError(each, kinds[k]);
                         }
                     });
        FitStep(control, 90);
        tiling = std::move(kinds[std::min_element(errors.begin(), errors.end()) - errors.begin()]);
    }
    FitStep(control, 95);
    return AssembleFit(MapIndices(cells, tiling), tiling.Palette, laid.AnyClear);
}
