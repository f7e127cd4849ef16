#include "FitPaletteChoice.h"

#include "FitPlacement.h"

#include <algorithm>
#include <numeric>

namespace {

// Equal points become one, their weights added, in the order of the colours: pixel art's tiles
// repeat a few colours thousands of times, and every palette round costs a search a point.
void MergeEqualPoints(std::vector<TRgb>& points, std::vector<float>& weights) {
    std::vector<int> order(points.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return points[a] != points[b] ? points[a] < points[b] : a < b; });
    std::vector<TRgb> merged;
    std::vector<float> mergedWeights;
    for (int i : order) {
        if (!merged.empty() && merged.back() == points[i]) {
            mergedWeights.back() += weights[i];
        } else {
            merged.push_back(points[i]);
            mergedWeights.push_back(weights[i]);
        }
    }
    points = std::move(merged);
    weights = std::move(mergedWeights);
}

} // namespace

void ChooseTilePalette(const TFitWork& work, TTiling& tiling, bool blends) {
    std::vector<TRgb>& palette = tiling.Palette;
    const std::vector<std::uint16_t>& ownColours = *work.OwnColours;
    palette.clear();
    if (work.AnyClear) palette.push_back({0, 0, 0});
    // When the picture's own colours fit, they stay in the palette as they are (pixel art keeps
    // its colours), and with blends the entries left over take blends where tiles stand for
    // unlike cells; without, the exact finish gives them out.
    const bool own = static_cast<int>(ownColours.size()) <= work.OpaqueBudget();
    if (own)
        for (std::uint16_t key : ownColours)
            palette.push_back(KeyColour(key));
    tiling.FixedEnd = palette.size();
    std::vector<TRgb> points;
    std::vector<float> weights;
    for (int t = 0; t < tiling.TileCount; ++t)
        for (int p = 0; p < 64; ++p) {
            const float opaque = 1 - tiling.ClearShare[std::size_t(t) * 64 + p];
            if (tiling.TileWeights[t] * opaque <= 0) continue;
            points.push_back(tiling.Means[std::size_t(t) * 64 + p]);
            weights.push_back(tiling.TileWeights[t] * opaque);
        }
    MergeEqualPoints(points, weights);
    if (own) {
        const std::vector<TRgb> fixed(palette.begin() + work.FirstOpaque(), palette.end());
        const int spare = blends ? work.OpaqueBudget() - static_cast<int>(fixed.size()) : 0;
        for (const TRgb& colour : ChooseColoursBeside(points, weights, fixed, spare, work.Threads))
            palette.push_back(SnapColour(colour));
    } else {
        for (const TRgb& colour : ChooseColours(points, weights, work.OpaqueBudget(), work.Threads))
            palette.push_back(SnapColour(colour));
    }
    if (static_cast<int>(palette.size()) == work.FirstOpaque()) palette.push_back({0, 0, 0});
}

void RefitTilePalette(const TFitWork& work, TTiling& tiling) {
    std::vector<TRgb>& palette = tiling.Palette;
    std::vector<double> sums(palette.size() * 4, 0.0);
    for (int t = 0; t < tiling.TileCount; ++t)
        for (int p = 0; p < 64; ++p) {
            const int index = tiling.TileIndices[std::size_t(t) * 64 + p];
            const double w = tiling.TileWeights[t] * (1 - tiling.ClearShare[std::size_t(t) * 64 + p]);
            const TRgb& mean = tiling.Means[std::size_t(t) * 64 + p];
            for (int ch = 0; ch < 3; ++ch)
                sums[index * 4 + ch] += w * mean[ch];
            sums[index * 4 + 3] += w;
        }
    for (std::size_t k = std::max<std::size_t>(work.FirstOpaque(), tiling.FixedEnd); k < palette.size(); ++k)
        if (sums[k * 4 + 3] > 0)
            palette[k] =
                SnapColour({float(sums[k * 4] / sums[k * 4 + 3]), float(sums[k * 4 + 1] / sums[k * 4 + 3]),
                            float(sums[k * 4 + 2] / sums[k * 4 + 3])});
}
