#pragma once

// The textbook way to fit a picture into the Mode 7 budgets, kept as the yardstick that fitting
// must beat: colours quantised first (k-means in the console's 15-bit space), then k-means of the
// quantised cells into the tiles, each tile its cluster's medoid. Both k-means are seeded by
// k-means++ from a fixed seed and run a fixed number of rounds. Gives the picture as shown, or the
// PSNR over it.

#include "ConsoleColour.h"
#include "RgbaPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace kmeans_baseline {

// The k-means++ draw: a point with a chance in proportion to its weight times its squared distance
// to the nearest centre so far (total, their sum); chosen again when no point is drawn.
template <typename TWeights>
int DrawByDistance(const std::vector<float>& nearest, const TWeights& weights, double total,
                   std::mt19937_64& random, int chosen) {
    const double target = double(random() >> 11) / double(1ull << 53) * total;
    double running = 0;
    for (std::size_t i = 0; i < nearest.size(); ++i) {
        running += double(nearest[i]) * weights[i];
        if (running > target && nearest[i] > 0) return static_cast<int>(i);
    }
    return chosen;
}

// Weighted k-means++ then Lloyd rounds; points are dim floats each. Returns the owner of each point.
inline std::vector<int> KMeans(const std::vector<float>& points, const std::vector<double>& weights, int dim,
                               int k, int rounds, std::vector<float>& centres) {
    const int n = static_cast<int>(weights.size());
    k = std::min(k, n);
    const auto distance = [&](const float* a, const float* b, float stop) {
        float sum = 0;
        for (int d = 0; d < dim && sum < stop; ++d)
            sum += (a[d] - b[d]) * (a[d] - b[d]);
        return sum;
    };
    centres.assign(std::size_t(k) * dim, 0);
    std::mt19937_64 random(12345);
    std::vector<float> nearest(n, std::numeric_limits<float>::infinity());
    int chosen = 0;
    for (int c = 0; c < k; ++c) {
        std::memcpy(&centres[std::size_t(c) * dim], &points[std::size_t(chosen) * dim], dim * sizeof(float));
        double total = 0;
        for (int i = 0; i < n; ++i) {
            nearest[i] =
                std::min(nearest[i], distance(&points[std::size_t(i) * dim], &centres[std::size_t(c) * dim],
                                              std::numeric_limits<float>::infinity()));
            total += nearest[i] * weights[i];
        }
        chosen = DrawByDistance(nearest, weights, total, random, chosen);
    }
    std::vector<int> owner(n, 0);
    for (int round = 0; round <= rounds; ++round) {
        for (int i = 0; i < n; ++i) {
            float best = std::numeric_limits<float>::infinity();
            for (int c = 0; c < k; ++c) {
                const float d = distance(&points[std::size_t(i) * dim], &centres[std::size_t(c) * dim], best);
                if (d < best) {
                    best = d;
                    owner[i] = c;
                }
            }
        }
        if (round == rounds) break;
        std::vector<double> sums(std::size_t(k) * dim, 0), totals(k, 0);
        for (int i = 0; i < n; ++i) {
            for (int d = 0; d < dim; ++d)
                sums[std::size_t(owner[i]) * dim + d] += weights[i] * points[std::size_t(i) * dim + d];
            totals[owner[i]] += weights[i];
        }
        for (int c = 0; c < k; ++c)
            if (totals[c] > 0)
                for (int d = 0; d < dim; ++d)
                    centres[std::size_t(c) * dim + d] = float(sums[std::size_t(c) * dim + d] / totals[c]);
    }
    return owner;
}

} // namespace kmeans_baseline

// The PSNR of shown (three bytes a pixel) against the picture, a clear pixel counted as black.
inline double ShownPsnr(const TRgbaPicture& picture, const std::vector<std::uint8_t>& shown) {
    double error = 0;
    const std::size_t pixels = std::size_t(picture.Width) * picture.Height;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &picture.Pixels[i * 4];
        for (int ch = 0; ch < 3; ++ch) {
            const double want = p[3] == 0 ? 0 : p[ch];
            error += (shown[i * 3 + ch] - want) * (shown[i * 3 + ch] - want);
        }
    }
    const double mse = error / (3.0 * double(pixels));
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : std::numeric_limits<double>::infinity();
}

inline std::vector<std::uint8_t> KMeansBaselineShown(const TRgbaPicture& picture, int colours, int tiles) {
    using namespace kmeans_baseline;
    constexpr int Side = 1024;
    // The picture on the map, in 15-bit colours.
    std::vector<std::uint16_t> keys(std::size_t(Side) * Side, 0);
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x) {
            const std::uint8_t* p = &picture.Pixels[(std::size_t(y) * picture.Width + x) * 4];
            keys[std::size_t(y) * Side + x] = p[3] == 0 ? 0 : ConsoleColour::Key(p[0], p[1], p[2]);
        }
    std::map<std::uint16_t, double> histogram;
    for (std::uint16_t key : keys)
        histogram[key] += 1;
    std::vector<float> points;
    std::vector<double> weights;
    std::vector<std::uint16_t> distinct;
    for (const auto& [key, count] : histogram) {
        for (int shift : {0, 5, 10})
            points.push_back(float(key >> shift & 31));
        weights.push_back(count);
        distinct.push_back(key);
    }
    std::vector<float> palette;
    const std::vector<int> colourOf = KMeans(points, weights, 3, colours, 10, palette);
    std::map<std::uint16_t, std::array<float, 3>> shownOf;
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        std::array<float, 3> shown;
        for (int c = 0; c < 3; ++c)
            shown[c] = float(
                ConsoleColour::Shown(std::clamp(int(std::lround(palette[colourOf[i] * 3 + c])), 0, 31)));
        shownOf[distinct[i]] = shown;
    }
    // The quantised cells, equal ones merged.
    std::map<std::vector<float>, int> cellIds;
    std::vector<int> cellOf(128 * 128);
    std::vector<float> cells;
    std::vector<double> cellWeights;
    for (int c = 0; c < 128 * 128; ++c) {
        std::vector<float> cell(192);
        for (int p = 0; p < 64; ++p) {
            const auto& shown =
                shownOf[keys[std::size_t((c / 128) * 8 + p / 8) * Side + (c % 128) * 8 + p % 8]];
            std::copy(shown.begin(), shown.end(), cell.begin() + p * 3);
        }
        const auto [place, added] = cellIds.try_emplace(cell, int(cellWeights.size()));
        if (added) {
            cells.insert(cells.end(), cell.begin(), cell.end());
            cellWeights.push_back(0);
        }
        cellWeights[place->second] += 1;
        cellOf[c] = place->second;
    }
    std::vector<float> centres;
    const std::vector<int> tileOf = KMeans(cells, cellWeights, 192, tiles, 10, centres);
    // Each cluster's medoid: the member with the least weighted distance to the others.
    const int k = static_cast<int>(centres.size() / 192);
    std::vector<std::vector<int>> members(k);
    for (std::size_t i = 0; i < tileOf.size(); ++i)
        members[tileOf[i]].push_back(int(i));
    std::vector<int> medoid(k, -1);
    for (int t = 0; t < k; ++t) {
        double best = std::numeric_limits<double>::infinity();
        for (int a : members[t]) {
            double sum = 0;
            for (int b : members[t]) {
                double d = 0;
                for (int e = 0; e < 192; ++e)
                    d += double(cells[std::size_t(a) * 192 + e] - cells[std::size_t(b) * 192 + e]) *
                         (cells[std::size_t(a) * 192 + e] - cells[std::size_t(b) * 192 + e]);
                sum += d * cellWeights[b];
                if (sum >= best) break;
            }
            if (sum < best) {
                best = sum;
                medoid[t] = a;
            }
        }
    }
    std::vector<std::uint8_t> shownPicture(std::size_t(picture.Width) * picture.Height * 3);
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x) {
            const int c = (y / 8) * 128 + x / 8;
            const float* shown =
                &cells[std::size_t(medoid[tileOf[cellOf[c]]]) * 192 + ((y % 8) * 8 + x % 8) * 3];
            for (int ch = 0; ch < 3; ++ch)
                shownPicture[(std::size_t(y) * picture.Width + x) * 3 + ch] =
                    static_cast<std::uint8_t>(shown[ch]);
        }
    return shownPicture;
}

inline double KMeansBaselinePsnr(const TRgbaPicture& picture, int colours, int tiles) {
    return ShownPsnr(picture, KMeansBaselineShown(picture, colours, tiles));
}
