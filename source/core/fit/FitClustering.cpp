#include "FitClustering.h"

#include "FitProgress.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

constexpr int Dim = TCellSpace::Dim;
constexpr int ClusterRounds = 30;

float HeadDistance(const float* a, const float* b) {
    float sum = 0;
    for (int d = 0; d < TCellSpace::Head; ++d)
        sum += (a[d] - b[d]) * (a[d] - b[d]);
    return sum;
}

// Each centre to the weighted mean of its cells; a centre without cells to the costliest cell. A
// centre whose cells are those it was the mean of (touched 0) is that mean already.
void UpdateCentres(const TFitWork& work, const TTiling& tiling, const std::vector<std::uint8_t>& touched,
                   std::vector<float>& centres) {
    const TFitCells& cells = *work.Cells;
    std::vector<double> sums(std::size_t(tiling.TileCount) * Dim, 0.0);
    std::vector<double> totals(tiling.TileCount, 0.0);
    ForEachTile(work, tiling, [&](int t, int i) {
        totals[t] += cells.Weights[i];
        if (!touched[t]) return;
        const float* x = cells.CoordinatesOf(i);
        double* s = &sums[std::size_t(t) * Dim];
        for (int d = 0; d < Dim; ++d)
            s[d] += double(cells.Weights[i]) * x[d];
    });
    std::vector<std::uint8_t> taken(cells.Rgb.size(), 0);
    for (int k = 0; k < tiling.TileCount; ++k) {
        float* centre = &centres[std::size_t(k) * Dim];
        if (totals[k] > 0) {
            if (!touched[k]) continue;
            for (int d = 0; d < Dim; ++d)
                centre[d] = static_cast<float>(sums[std::size_t(k) * Dim + d] / totals[k]);
        } else if (const int worst = WorstCell(tiling, taken); worst >= 0) {
            std::memcpy(centre, cells.CoordinatesOf(worst), Dim * sizeof(float));
        }
    }
}

} // namespace

void ClusterCells(const TFitWork& work, TTiling& tiling, std::uint64_t seed, int fromPercent, int toPercent) {
    const TFitCells& cells = *work.Cells;
    const int n = cells.Count();
    tiling.TileCount = std::min(work.Options->Tiles, n);
    tiling.Owner.assign(n, 0);
    std::vector<float> centres(std::size_t(tiling.TileCount) * Dim, 0.0f);
    if (tiling.TileCount == n) {
        for (int i = 0; i < n; ++i)
            tiling.Owner[i] = i;
        return;
    }
    std::mt19937_64 random(seed);
    std::vector<float> nearest(n, INFINITY);
    // Each chunk's share of the draw is summed beside its distances, so that a draw skips whole
    // chunks; the chunks are fixed, so the draw is the same on any number of threads.
    constexpr int SeedChunk = AssignChunk * 4;
    std::vector<double> parts((n + SeedChunk - 1) / SeedChunk, 0.0);
    int chosen = static_cast<int>(std::max_element(cells.Weights.begin(), cells.Weights.end()) -
                                  cells.Weights.begin());
    for (int k = 0; k < tiling.TileCount; ++k) {
        std::memcpy(&centres[std::size_t(k) * Dim], cells.CoordinatesOf(chosen), Dim * sizeof(float));
        FitJobs::For(work.Threads, n, SeedChunk, [&](int from, int to) {
            double part = 0;
            for (int i = from; i < to; ++i) {
                nearest[i] =
                    std::min(nearest[i], HeadDistance(cells.CoordinatesOf(i), cells.CoordinatesOf(chosen)));
                part += double(nearest[i]) * cells.Weights[i];
            }
            parts[from / SeedChunk] = part;
        });
        double total = 0;
        for (double part : parts)
            total += part;
        if (total <= 0) break;
        // An exact draw from 53 random bits, independent of the library's distributions.
        const double target = double(random() >> 11) / double(1ull << 53) * total;
        double running = 0;
        std::size_t chunk = 0;
        while (chunk + 1 < parts.size() && running + parts[chunk] <= target)
            running += parts[chunk++];
        chosen = n - 1;
        for (int i = static_cast<int>(chunk) * SeedChunk; i < n; ++i) {
            running += double(nearest[i]) * cells.Weights[i];
            if (running > target && nearest[i] > 0) {
                chosen = i;
                break;
            }
        }
    }
    // The owners the centres were last made the means of: only the tiles that a cell left or
    // joined since then need their means again (the first round's centres are cells).
    std::vector<int> meant;
    for (int round = 0; round < ClusterRounds; ++round) {
        const bool changed = AssignCells(work, tiling, centres);
        std::vector<std::uint8_t> touched(tiling.TileCount, round == 0 ? 1 : 0);
        if (round > 0)
            for (int i = 0; i < n; ++i)
                if (meant[i] != tiling.Owner[i]) touched[meant[i]] = touched[tiling.Owner[i]] = 1;
        UpdateCentres(work, tiling, touched, centres);
        meant = tiling.Owner;
        FitStep(*work.Control, fromPercent + (toPercent - fromPercent) * round / ClusterRounds);
        if (!changed && round > 0) break;
    }
    AssignCells(work, tiling, centres);
}
