#pragma once

// The slow yardstick for fitting, for the benchmark only: many restarts of the whole search, each
// k-means of the cells into tiles from its own k-means++ seed run to convergence, then palette and
// tiles refitted together in alternating exact steps until the error stops falling, then a search
// that moves each tile in turn onto the cell that costs most and keeps the move when the error falls.
// The best restart wins. Opaque pictures only; the map outside the picture is black, as in fitting.
// Returns the PSNR over the picture's area.

#include "CellSpace.h"
#include "ConsoleColour.h"
#include "KMeansBaseline.h"
#include "RgbaPicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace fit_reference {

using TColour = std::array<float, 3>;

class TReference {
  public:
    TReference(const TRgbaPicture& picture, int colours, int tiles)
        : Picture_(picture), ColourBudget_(colours) {
        CollectCells();
        Space_.LearnOrder(Cells_, Weights_);
        Coordinates_.resize(Cells_.size() * Dim);
        for (std::size_t i = 0; i < Cells_.size(); ++i)
            Space_.Transform(Cells_[i], &Coordinates_[i * Dim]);
        TileCount_ = std::min<int>(tiles, static_cast<int>(Cells_.size()));
    }

    double BestPsnr(int restarts, int swapTrials) {
        double bestError = std::numeric_limits<double>::infinity();
        std::vector<TColour> bestPalette;
        std::vector<std::uint8_t> bestTiles;
        std::vector<int> bestOwner;
        for (int r = 0; r < restarts; ++r) {
            Seed(0xC0FFEEull + 7919ull * r);
            Lloyd();
            Means();
            InitialPalette(0xBEEFull + r);
            double error = Alternate();
            error = SwapSearch(error, swapTrials);
            if (error < bestError) {
                bestError = error;
                bestPalette = Palette_;
                bestTiles = TileIndices_;
                bestOwner = Owner_;
            }
        }
        Palette_ = bestPalette;
        TileIndices_ = bestTiles;
        Owner_ = bestOwner;
        return PicturePsnrNow();
    }

  private:
    static constexpr int Side = 1024;
    static constexpr int Cells = 128;
    static constexpr int Dim = TCellSpace::Dim;

    void CollectCells() {
        std::unordered_map<std::string, int> seen;
        CellOf_.resize(Cells * Cells);
        std::string key(192, '\0');
        for (int c = 0; c < Cells * Cells; ++c) {
            for (int p = 0; p < 64; ++p) {
                const int x = (c % Cells) * 8 + p % 8, y = (c / Cells) * 8 + p / 8;
                for (int ch = 0; ch < 3; ++ch)
                    key[p * 3 + ch] =
                        x < Picture_.Width && y < Picture_.Height
                            ? static_cast<char>(
                                  Picture_.Pixels[(std::size_t(y) * Picture_.Width + x) * 4 + ch])
                            : 0;
            }
            const auto [place, added] = seen.try_emplace(key, static_cast<int>(Cells_.size()));
            if (added) {
                TCellSpace::TRgbCell cell;
                for (int d = 0; d < Dim; ++d)
                    cell[d] = static_cast<std::uint8_t>(key[d]);
                Cells_.push_back(cell);
                Weights_.push_back(0);
            }
            CellOf_[c] = place->second;
            Weights_[place->second] += 1;
        }
    }

    const float* At(int i) const { return &Coordinates_[std::size_t(i) * Dim]; }

    static float Distance(const float* a, const float* b) {
        float sum = 0;
        for (int d = 0; d < Dim; ++d)
            sum += (a[d] - b[d]) * (a[d] - b[d]);
        return sum;
    }

    // k-means++ over the cells, exact distances.
    void Seed(std::uint64_t seed) {
        const int n = static_cast<int>(Cells_.size());
        std::mt19937_64 random(seed);
        Centres_.assign(std::size_t(TileCount_) * Dim, 0);
        std::vector<float> nearest(n, std::numeric_limits<float>::infinity());
        int chosen = static_cast<int>(random() % n);
        for (int k = 0; k < TileCount_; ++k) {
            std::memcpy(&Centres_[std::size_t(k) * Dim], At(chosen), Dim * sizeof(float));
            double total = 0;
            for (int i = 0; i < n; ++i) {
                nearest[i] = std::min(nearest[i], Distance(At(i), At(chosen)));
                total += double(nearest[i]) * Weights_[i];
            }
            chosen = kmeans_baseline::DrawByDistance(nearest, Weights_, total, random, chosen);
        }
        Owner_.assign(n, 0);
    }

    // Every cell to its nearest centre; the total weighted error. Costs() keeps each cell's share.
    double AssignTo(const std::vector<float>& centres) {
        const int n = static_cast<int>(Cells_.size());
        Cost_.assign(n, 0);
        double total = 0;
        const TCentreTable table(centres.data(), TileCount_);
        for (int i = 0; i < n; ++i) {
            float distance = 0;
            Owner_[i] = NearestCentre(At(i), table, Owner_[i], distance);
            Cost_[i] = double(distance) * Weights_[i];
            total += Cost_[i];
        }
        return total;
    }

    int Worst(std::vector<std::uint8_t>& taken) const {
        int worst = -1;
        for (int i = 0; i < static_cast<int>(Cost_.size()); ++i)
            if (!taken[i] && (worst < 0 || Cost_[i] > Cost_[worst])) worst = i;
        if (worst >= 0) taken[worst] = 1;
        return worst;
    }

    void Lloyd() {
        for (int round = 0; round < 100; ++round) {
            const std::vector<int> before = Owner_;
            AssignTo(Centres_);
            if (round > 0 && before == Owner_) break;
            std::vector<double> sums(std::size_t(TileCount_) * Dim, 0), totals(TileCount_, 0);
            for (std::size_t i = 0; i < Owner_.size(); ++i) {
                for (int d = 0; d < Dim; ++d)
                    sums[std::size_t(Owner_[i]) * Dim + d] += double(Weights_[i]) * At(int(i))[d];
                totals[Owner_[i]] += Weights_[i];
            }
            std::vector<std::uint8_t> taken(Cells_.size(), 0);
            for (int t = 0; t < TileCount_; ++t) {
                float* centre = &Centres_[std::size_t(t) * Dim];
                if (totals[t] > 0) {
                    for (int d = 0; d < Dim; ++d)
                        centre[d] = float(sums[std::size_t(t) * Dim + d] / totals[t]);
                } else if (const int worst = Worst(taken); worst >= 0) {
                    std::memcpy(centre, At(worst), Dim * sizeof(float));
                }
            }
        }
    }

    // Each tile's pixels as the weighted mean of its cells; an empty tile takes the costliest cell.
    void Means() {
        Mean_.assign(std::size_t(TileCount_) * 192, 0);
        TileWeight_.assign(TileCount_, 0);
        std::vector<double> sums(std::size_t(TileCount_) * 192, 0);
        for (std::size_t i = 0; i < Owner_.size(); ++i) {
            for (int d = 0; d < 192; ++d)
                sums[std::size_t(Owner_[i]) * 192 + d] += double(Weights_[i]) * Cells_[i][d];
            TileWeight_[Owner_[i]] += Weights_[i];
        }
        std::vector<std::uint8_t> taken(Cells_.size(), 0);
        for (int t = 0; t < TileCount_; ++t) {
            if (TileWeight_[t] > 0) {
                for (int d = 0; d < 192; ++d)
                    Mean_[std::size_t(t) * 192 + d] = float(sums[std::size_t(t) * 192 + d] / TileWeight_[t]);
            } else if (const int worst = Cost_.empty() ? -1 : Worst(taken); worst >= 0) {
                std::copy(Cells_[worst].begin(), Cells_[worst].end(), Mean_.begin() + std::size_t(t) * 192);
            }
        }
    }

    static TColour Snap(const TColour& c) {
        TColour s;
        for (int ch = 0; ch < 3; ++ch)
            s[ch] = ConsoleColour::Snap(std::clamp(static_cast<int>(std::lround(c[ch])), 0, 255));
        return s;
    }

    int Nearest(const float* colour) const {
        int best = 0;
        float bestDistance = std::numeric_limits<float>::infinity();
        for (int k = 0; k < static_cast<int>(Palette_.size()); ++k) {
            float d = 0;
            for (int ch = 0; ch < 3; ++ch)
                d += (Palette_[k][ch] - colour[ch]) * (Palette_[k][ch] - colour[ch]);
            if (d < bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
        return best;
    }

    // Weighted k-means++ and Lloyd rounds over the tiles' mean pixels.
    void InitialPalette(std::uint64_t seed) {
        std::vector<TColour> points;
        std::vector<double> weights;
        for (int t = 0; t < TileCount_; ++t)
            for (int p = 0; p < 64; ++p)
                if (TileWeight_[t] > 0) {
                    const float* m = &Mean_[std::size_t(t) * 192 + p * 3];
                    points.push_back({m[0], m[1], m[2]});
                    weights.push_back(TileWeight_[t]);
                }
        const int n = static_cast<int>(points.size());
        const int k = std::min(ColourBudget_, n);
        std::mt19937_64 random(seed);
        const auto distance = [](const TColour& a, const TColour& b) {
            return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]);
        };
        std::vector<TColour> centres;
        std::vector<float> nearest(n, std::numeric_limits<float>::infinity());
        int chosen = static_cast<int>(random() % n);
        for (int c = 0; c < k; ++c) {
            centres.push_back(points[chosen]);
            double total = 0;
            for (int i = 0; i < n; ++i) {
                nearest[i] = std::min(nearest[i], distance(points[i], centres.back()));
                total += nearest[i] * weights[i];
            }
            if (total <= 0) break;
            chosen = kmeans_baseline::DrawByDistance(nearest, weights, total, random, chosen);
        }
        for (int round = 0; round < 30; ++round) {
            std::vector<double> sums(centres.size() * 4, 0);
            for (int i = 0; i < n; ++i) {
                int best = 0;
                for (int c = 1; c < static_cast<int>(centres.size()); ++c)
                    if (distance(points[i], centres[c]) < distance(points[i], centres[best])) best = c;
                for (int ch = 0; ch < 3; ++ch)
                    sums[best * 4 + ch] += weights[i] * points[i][ch];
                sums[best * 4 + 3] += weights[i];
            }
            for (std::size_t c = 0; c < centres.size(); ++c)
                if (sums[c * 4 + 3] > 0)
                    for (int ch = 0; ch < 3; ++ch)
                        centres[c][ch] = float(sums[c * 4 + ch] / sums[c * 4 + 3]);
        }
        Palette_.clear();
        for (const TColour& c : centres)
            Palette_.push_back(Snap(c));
    }

    // Tile pixels to their nearest palette entries, cells to their nearest quantised tile.
    double Quantise() {
        TileIndices_.assign(std::size_t(TileCount_) * 64, 0);
        std::vector<float> quantised(std::size_t(TileCount_) * Dim);
        for (int t = 0; t < TileCount_; ++t) {
            TCellSpace::TRgbCell cell;
            for (int p = 0; p < 64; ++p) {
                const int k = Nearest(&Mean_[std::size_t(t) * 192 + p * 3]);
                TileIndices_[std::size_t(t) * 64 + p] = static_cast<std::uint8_t>(k);
                for (int ch = 0; ch < 3; ++ch)
                    cell[p * 3 + ch] = Palette_[k][ch];
            }
            Space_.Transform(cell, &quantised[std::size_t(t) * Dim]);
        }
        return AssignTo(quantised);
    }

    void RefitPalette() {
        std::vector<double> sums(Palette_.size() * 4, 0);
        for (int t = 0; t < TileCount_; ++t)
            for (int p = 0; p < 64; ++p) {
                const int k = TileIndices_[std::size_t(t) * 64 + p];
                for (int ch = 0; ch < 3; ++ch)
                    sums[k * 4 + ch] += double(TileWeight_[t]) * Mean_[std::size_t(t) * 192 + p * 3 + ch];
                sums[k * 4 + 3] += TileWeight_[t];
            }
        for (std::size_t k = 0; k < Palette_.size(); ++k)
            if (sums[k * 4 + 3] > 0)
                Palette_[k] =
                    Snap({float(sums[k * 4] / sums[k * 4 + 3]), float(sums[k * 4 + 1] / sums[k * 4 + 3]),
                          float(sums[k * 4 + 2] / sums[k * 4 + 3])});
    }

    struct TState {
        std::vector<TColour> Palette;
        std::vector<std::uint8_t> TileIndices;
        std::vector<int> Owner;
        std::vector<float> Mean;
        std::vector<double> TileWeight, Cost;
    };
    TState Save() const { return {Palette_, TileIndices_, Owner_, Mean_, TileWeight_, Cost_}; }
    void Load(const TState& s) {
        Palette_ = s.Palette;
        TileIndices_ = s.TileIndices;
        Owner_ = s.Owner;
        Mean_ = s.Mean;
        TileWeight_ = s.TileWeight;
        Cost_ = s.Cost;
    }

    // Alternating exact steps until the error stops falling; leaves the best state.
    double Alternate() {
        double best = Quantise();
        TState kept = Save();
        for (int round = 0; round < 200; ++round) {
            Means();
            RefitPalette();
            const double error = Quantise();
            if (error >= best * (1 - 1e-7)) break;
            best = error;
            kept = Save();
        }
        Load(kept);
        return best;
    }

    // Each tile in turn, lightest first, is moved onto the costliest cell; the move stays when the
    // error after refitting falls.
    double SwapSearch(double error, int trials) {
        for (int trial = 0; trial < trials; ++trial) {
            std::vector<int> order(TileCount_);
            for (int t = 0; t < TileCount_; ++t)
                order[t] = t;
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return TileWeight_[a] < TileWeight_[b]; });
            const int t = order[trial % TileCount_];
            std::vector<std::uint8_t> taken(Cells_.size(), 0);
            const int worst = Worst(taken);
            if (worst < 0) break;
            const TState before = Save();
            std::copy(Cells_[worst].begin(), Cells_[worst].end(), Mean_.begin() + std::size_t(t) * 192);
            const double moved = Alternate();
            if (moved < error) {
                error = moved;
            } else {
                Load(before);
            }
        }
        return error;
    }

  public:
    // The picture as the best fit found shows it, three bytes a pixel.
    std::vector<std::uint8_t> ShownNow() const {
        const int width = std::min(Picture_.Width, Side), height = std::min(Picture_.Height, Side);
        std::vector<std::uint8_t> shown(std::size_t(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int c = (y / 8) * Cells + x / 8;
                const int k = TileIndices_[std::size_t(Owner_[CellOf_[c]]) * 64 + (y % 8) * 8 + x % 8];
                for (int ch = 0; ch < 3; ++ch)
                    shown[(std::size_t(y) * width + x) * 3 + ch] = static_cast<std::uint8_t>(Palette_[k][ch]);
            }
        return shown;
    }

  private:
    double PicturePsnrNow() const {
        double total = 0;
        for (int y = 0; y < Picture_.Height && y < Side; ++y)
            for (int x = 0; x < Picture_.Width && x < Side; ++x) {
                const int c = (y / 8) * Cells + x / 8;
                const int k = TileIndices_[std::size_t(Owner_[CellOf_[c]]) * 64 + (y % 8) * 8 + x % 8];
                const std::uint8_t* p = &Picture_.Pixels[(std::size_t(y) * Picture_.Width + x) * 4];
                for (int ch = 0; ch < 3; ++ch)
                    total += (Palette_[k][ch] - p[ch]) * (Palette_[k][ch] - p[ch]);
            }
        const double samples = 3.0 * std::min(Picture_.Width, Side) * std::min(Picture_.Height, Side);
        const double mse = total / samples;
        return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : std::numeric_limits<double>::infinity();
    }

    const TRgbaPicture& Picture_;
    int ColourBudget_;
    int TileCount_ = 0;
    TCellSpace Space_;
    std::vector<TCellSpace::TRgbCell> Cells_;
    std::vector<float> Weights_;
    std::vector<int> CellOf_;
    std::vector<float> Coordinates_;
    std::vector<float> Centres_;
    std::vector<int> Owner_;
    std::vector<double> Cost_;
    std::vector<float> Mean_;
    std::vector<double> TileWeight_;
    std::vector<TColour> Palette_;
    std::vector<std::uint8_t> TileIndices_;
};

} // namespace fit_reference

inline double ReferenceFitPsnr(const TRgbaPicture& picture, int colours, int tiles, int restarts,
                               int swapTrials) {
    return fit_reference::TReference(picture, colours, tiles).BestPsnr(restarts, swapTrials);
}

// The reference's best fit as shown, three bytes a pixel, and its PSNR.
inline std::pair<double, std::vector<std::uint8_t>> ReferenceFit(const TRgbaPicture& picture, int colours,
                                                                 int tiles, int restarts, int swapTrials) {
    fit_reference::TReference reference(picture, colours, tiles);
    const double psnr = reference.BestPsnr(restarts, swapTrials);
    return {psnr, reference.ShownNow()};
}
