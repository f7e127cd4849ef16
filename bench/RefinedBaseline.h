#pragma once

// A second yardstick beside the k-means baseline: the same k-means start (colours in the console's
// 15-bit space, then the picture's own cells into tiles), followed by plain alternating
// refinement. Each round quantises every tile's mean to the palette, moves every cell to the
// quantised tile that shows it best, takes the tiles' means again and moves every palette entry to
// the mean of the pixels it shows, snapped to the console. No restarts, no tile moves: what a
// careful textbook fit gives. Gives the picture as shown (three bytes a pixel).

#include "ConsoleColour.h"
#include "KMeansBaseline.h"
#include "RgbaPicture.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

inline std::vector<std::uint8_t> RefinedBaselineShown(const TRgbaPicture& picture, int colours, int tiles,
                                                      int rounds = 8) {
    using namespace kmeans_baseline;
    constexpr int Side = 1024, Cells = 128, Dim = 192;
    // The picture on the map in eight bits (clear pixels and the fill black), and in 15 bits.
    std::vector<std::uint8_t> rgb(std::size_t(Side) * Side * 3, 0);
    std::map<std::uint16_t, double> histogram;
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x) {
            const std::uint8_t* p = &picture.Pixels[(std::size_t(y) * picture.Width + x) * 4];
            if (p[3] != 0)
                for (int ch = 0; ch < 3; ++ch)
                    rgb[(std::size_t(y) * Side + x) * 3 + ch] = p[ch];
        }
    for (std::size_t i = 0; i < std::size_t(Side) * Side; ++i)
        histogram[ConsoleColour::Key(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2])] += 1;
    std::vector<float> points;
    std::vector<double> weights;
    for (const auto& [key, count] : histogram) {
        for (int shift : {0, 5, 10})
            points.push_back(float(key >> shift & 31));
        weights.push_back(count);
    }
    std::vector<float> levels;
    KMeans(points, weights, 3, colours, 10, levels);
    std::vector<std::array<float, 3>> palette(levels.size() / 3);
    for (std::size_t k = 0; k < palette.size(); ++k)
        for (int ch = 0; ch < 3; ++ch)
            palette[k][ch] =
                float(ConsoleColour::Shown(std::clamp(int(std::lround(levels[k * 3 + ch])), 0, 31)));
    // The distinct cells of the map, in eight bits.
    std::unordered_map<std::string, int> ids;
    std::vector<int> cellOf(Cells * Cells);
    std::vector<float> cells;
    std::vector<double> cellWeights;
    for (int c = 0; c < Cells * Cells; ++c) {
        std::string cell(Dim, '\0');
        for (int p = 0; p < 64; ++p)
            for (int ch = 0; ch < 3; ++ch)
                cell[p * 3 + ch] = static_cast<char>(
                    rgb[(std::size_t((c / Cells) * 8 + p / 8) * Side + (c % Cells) * 8 + p % 8) * 3 + ch]);
        const auto [place, added] = ids.try_emplace(cell, int(cellWeights.size()));
        if (added) {
            for (char byte : cell)
                cells.push_back(float(static_cast<std::uint8_t>(byte)));
            cellWeights.push_back(0);
        }
        cellWeights[place->second] += 1;
        cellOf[c] = place->second;
    }
    const int n = static_cast<int>(cellWeights.size());
    std::vector<float> means;
    std::vector<int> owner = KMeans(cells, cellWeights, Dim, tiles, 10, means);
    const int k = static_cast<int>(means.size() / Dim);
    const auto nearestColour = [&](const float* want) {
        int best = 0;
        float bestDistance = std::numeric_limits<float>::infinity();
        for (std::size_t c = 0; c < palette.size(); ++c) {
            float d = 0;
            for (int ch = 0; ch < 3; ++ch)
                d += (palette[c][ch] - want[ch]) * (palette[c][ch] - want[ch]);
            if (d < bestDistance) bestDistance = d, best = int(c);
        }
        return best;
    };
    std::vector<int> indices(std::size_t(k) * 64);
    std::vector<float> shown(std::size_t(k) * Dim);
    const auto quantise = [&] {
        for (int t = 0; t < k; ++t)
            for (int p = 0; p < 64; ++p) {
                const int index = nearestColour(&means[std::size_t(t) * Dim + p * 3]);
                indices[std::size_t(t) * 64 + p] = index;
                for (int ch = 0; ch < 3; ++ch)
                    shown[std::size_t(t) * Dim + p * 3 + ch] = palette[index][ch];
            }
    };
    const auto assign = [&] {
        for (int i = 0; i < n; ++i) {
            const float* x = &cells[std::size_t(i) * Dim];
            float best = std::numeric_limits<float>::infinity();
            for (int t = 0; t < k; ++t) {
                const float* y = &shown[std::size_t(t) * Dim];
                float d = 0;
                for (int e = 0; e < Dim && d < best; ++e)
                    d += (x[e] - y[e]) * (x[e] - y[e]);
                if (d < best) best = d, owner[i] = t;
            }
        }
    };
    quantise();
    assign();
    for (int round = 0; round < rounds; ++round) {
        // Tiles to their cells' means (an empty tile keeps its mean).
        std::vector<double> sums(std::size_t(k) * Dim, 0), totals(k, 0);
        for (int i = 0; i < n; ++i) {
            for (int e = 0; e < Dim; ++e)
                sums[std::size_t(owner[i]) * Dim + e] += cellWeights[i] * cells[std::size_t(i) * Dim + e];
            totals[owner[i]] += cellWeights[i];
        }
        for (int t = 0; t < k; ++t)
            if (totals[t] > 0)
                for (int e = 0; e < Dim; ++e)
                    means[std::size_t(t) * Dim + e] = float(sums[std::size_t(t) * Dim + e] / totals[t]);
        // Palette entries to the mean of the pixels they show.
        std::vector<double> colourSums(palette.size() * 4, 0);
        for (int i = 0; i < n; ++i)
            for (int p = 0; p < 64; ++p) {
                const int index = indices[std::size_t(owner[i]) * 64 + p];
                for (int ch = 0; ch < 3; ++ch)
                    colourSums[index * 4 + ch] += cellWeights[i] * cells[std::size_t(i) * Dim + p * 3 + ch];
                colourSums[index * 4 + 3] += cellWeights[i];
            }
        for (std::size_t c = 0; c < palette.size(); ++c)
            if (colourSums[c * 4 + 3] > 0)
                for (int ch = 0; ch < 3; ++ch)
                    palette[c][ch] = ConsoleColour::Snap(
                        std::clamp(int(std::lround(colourSums[c * 4 + ch] / colourSums[c * 4 + 3])), 0, 255));
        quantise();
        assign();
    }
    std::vector<std::uint8_t> out(std::size_t(picture.Width) * picture.Height * 3);
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x) {
            const float* s =
                &shown[std::size_t(owner[cellOf[(y / 8) * Cells + x / 8]]) * Dim + ((y % 8) * 8 + x % 8) * 3];
            for (int ch = 0; ch < 3; ++ch)
                out[(std::size_t(y) * picture.Width + x) * 3 + ch] = static_cast<std::uint8_t>(s[ch]);
        }
    return out;
}
