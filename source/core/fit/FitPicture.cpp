#include "FitPicture.h"

#include "CellSpace.h"
#include "ConsoleColour.h"
#include "FitQuality.h"
#include "PaletteFit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>

namespace {

constexpr int Side = TMode7Data::MapSide;
constexpr int CellsPerRow = TMode7Data::MapCells;
constexpr int CellCount = TMode7Data::CellCount;
constexpr int Dim = TCellSpace::Dim;
constexpr std::uint16_t ClearKey = 0x8000;
using TRgbCell = TCellSpace::TRgbCell;

void Step(const TFitControl& control, int percent) {
    if (control.Cancelled && control.Cancelled()) throw TFitCancelled{};
    if (control.Progress) control.Progress(percent);
}

// The picture laid on the map: its pixels at the top-left, opaque black elsewhere.
struct TLaid {
    std::vector<std::uint8_t> Rgb;   // Side x Side x 3
    std::vector<std::uint8_t> Clear; // Side x Side, 1 where the picture is transparent
    bool AnyClear = false;
};

TLaid Lay(const TRgbaPicture& picture) {
    TLaid laid;
    laid.Rgb.assign(std::size_t(Side) * Side * 3, 0);
    laid.Clear.assign(std::size_t(Side) * Side, 0);
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x) {
            const std::uint8_t* in = &picture.Pixels[(std::size_t(y) * picture.Width + x) * 4];
            const std::size_t at = std::size_t(y) * Side + x;
            if (in[3] == 0) {
                laid.Clear[at] = 1;
                laid.AnyClear = true;
            } else {
                std::memcpy(&laid.Rgb[at * 3], in, 3);
            }
        }
    return laid;
}

// The workspace for a map of palette indices. Colours are renumbered in the order the map first
// uses them (a reserved clear entry stays 0), equal colours become one entry (as the import would
// make them when it reads the map back), and tiles are numbered in the order cells first use them.
std::unique_ptr<TMode7Data> Assemble(const std::vector<std::uint8_t>& indices,
                                     const std::vector<TRgb>& colours, bool reserveClear) {
    const auto entryOf = [&](int index) {
        const TRgb& c = colours[index];
        return TColorEntry{static_cast<std::uint8_t>(c[2]), static_cast<std::uint8_t>(c[1]),
                           static_cast<std::uint8_t>(c[0]), 0};
    };
    std::array<int, 256> renumbered;
    renumbered.fill(-1);
    std::vector<TColorEntry> entries;
    if (reserveClear) {
        renumbered[0] = 0;
        entries.push_back(TColorEntry{});
    }
    for (std::uint8_t index : indices) {
        if (renumbered[index] >= 0) continue;
        const TColorEntry entry = entryOf(index);
        const auto same = std::find(entries.begin() + (reserveClear ? 1 : 0), entries.end(), entry);
        renumbered[index] = static_cast<int>(same - entries.begin());
        if (same == entries.end()) entries.push_back(entry);
    }
    auto data = std::make_unique<TMode7Data>();
    data->Palette.fill(TColorEntry{});
    std::copy(entries.begin(), entries.end(), data->Palette.begin());
    data->ApplyPalette(data->MapPicture);
    std::uint8_t* map = data->MapPicture.Data();
    for (std::size_t i = 0; i < indices.size(); ++i)
        map[i] = static_cast<std::uint8_t>(renumbered[indices[i]]);
    data->ReduceToTiles();
    return data;
}

// Every pixel as the console holds it: one colour per 15-bit key, a clear pixel its own key.
std::vector<std::uint16_t> Keys(const TLaid& laid) {
    std::vector<std::uint16_t> keys(std::size_t(Side) * Side);
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = laid.Clear[i]
                      ? ClearKey
                      : ConsoleColour::Key(laid.Rgb[i * 3], laid.Rgb[i * 3 + 1], laid.Rgb[i * 3 + 2]);
    return keys;
}

TRgb KeyColour(std::uint16_t key) {
    return {float(ConsoleColour::Shown(key & 31)), float(ConsoleColour::Shown(key >> 5 & 31)),
            float(ConsoleColour::Shown(key >> 10 & 31))};
}

// The distinct 15-bit colours of the map, in the order of first use.
std::vector<std::uint16_t> DistinctKeys(const std::vector<std::uint16_t>& keys) {
    std::vector<std::uint8_t> seen(ClearKey + 1, 0);
    std::vector<std::uint16_t> distinct;
    for (std::uint16_t key : keys)
        if (!seen[key]) {
            seen[key] = 1;
            distinct.push_back(key);
        }
    return distinct;
}

// The picture as it is, when its colours and its distinct cells are within the budgets.
std::unique_ptr<TMode7Data> Lossless(const TLaid& laid, const TFitOptions& options) {
    const std::vector<std::uint16_t> keys = Keys(laid);
    const std::vector<std::uint16_t> distinct = DistinctKeys(keys);
    if (static_cast<int>(distinct.size()) > options.Colors) return nullptr;
    std::vector<int> indexOf(ClearKey + 1, 0);
    std::vector<TRgb> colours;
    if (laid.AnyClear) colours.push_back({0, 0, 0});
    for (std::uint16_t key : distinct) {
        if (key == ClearKey) continue;
        indexOf[key] = static_cast<int>(colours.size());
        colours.push_back(KeyColour(key));
    }
    std::vector<std::uint8_t> indices(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        indices[i] = static_cast<std::uint8_t>(indexOf[keys[i]]);
    auto data = Assemble(indices, colours, laid.AnyClear);
    if (data->TileCount > options.Tiles) return nullptr;
    return data;
}

// The lossy fit: cells clustered into tiles, then tiles and palette refined together.
class TFitter {
  public:
    TFitter(const TLaid& laid, const TFitOptions& options, const TFitControl& control)
        : Laid_(laid), Options_(options), Control_(control) {}

    std::unique_ptr<TMode7Data> Run() {
        CollectCells();
        Step(Control_, 10);
        Space_.LearnOrder(Cells_, Weights_);
        Coordinates_.resize(Cells_.size() * Dim);
        for (std::size_t i = 0; i < Cells_.size(); ++i)
            Space_.Transform(Placed(Cells_[i], ClearOf_[i]), &Coordinates_[i * Dim]);
        Step(Control_, 15);
        ClusterCells();
        Step(Control_, 50);
        TileMeans();
        ChoosePalette();
        for (int pass = 0; pass < RefinePasses; ++pass) {
            QuantiseTiles();
            AssignToQuantisedTiles();
            TileMeans();
            if (!FixedPalette_) RefitPalette();
            Step(Control_, 60 + pass * 10);
        }
        QuantiseTiles();
        AssignToQuantisedTiles();
        Step(Control_, 95);
        std::vector<std::uint8_t> indices(std::size_t(Side) * Side);
        for (int c = 0; c < CellCount; ++c) {
            const std::uint8_t* tile = &TileIndices_[std::size_t(Owner_[CellOf_[c]]) * 64];
            const int x0 = (c % CellsPerRow) * 8, y0 = (c / CellsPerRow) * 8;
            for (int r = 0; r < 8; ++r)
                std::memcpy(&indices[std::size_t(y0 + r) * Side + x0], tile + r * 8, 8);
        }
        return Assemble(indices, Palette_, Laid_.AnyClear);
    }

  private:
    static constexpr int RefinePasses = 3;
    // Where cells are compared, a clear pixel sits far from every colour, so that clear and opaque
    // pixels share a tile only when the budget leaves no other way.
    static constexpr float ClearPlace = -255.0f;

    static TRgbCell Placed(TRgbCell cell, const std::array<float, 64>& clear) {
        for (int p = 0; p < 64; ++p)
            if (clear[p] > 0)
                for (int ch = 0; ch < 3; ++ch)
                    cell[p * 3 + ch] = ClearPlace;
        return cell;
    }

    static constexpr int ClusterRounds = 6;

    // Equal cells become one, counted as often as they occur.
    void CollectCells() {
        std::unordered_map<std::string, int> seen;
        seen.reserve(CellCount * 2);
        CellOf_.resize(CellCount);
        std::string key(64 * 4, '\0');
        for (int c = 0; c < CellCount; ++c) {
            const int x0 = (c % CellsPerRow) * 8, y0 = (c / CellsPerRow) * 8;
            for (int p = 0; p < 64; ++p) {
                const std::size_t at = std::size_t(y0 + p / 8) * Side + x0 + p % 8;
                std::memcpy(&key[p * 4], &Laid_.Rgb[at * 3], 3);
                key[p * 4 + 3] = static_cast<char>(Laid_.Clear[at]);
            }
            const auto [place, added] = seen.try_emplace(key, static_cast<int>(Cells_.size()));
            if (added) {
                TRgbCell cell;
                std::array<float, 64> clear{};
                for (int p = 0; p < 64; ++p) {
                    for (int ch = 0; ch < 3; ++ch)
                        cell[p * 3 + ch] = static_cast<std::uint8_t>(key[p * 4 + ch]);
                    clear[p] = static_cast<float>(key[p * 4 + 3]);
                }
                Cells_.push_back(cell);
                ClearOf_.push_back(clear);
                Weights_.push_back(0);
            }
            CellOf_[c] = place->second;
            Weights_[place->second] += 1;
        }
    }

    const float* Coordinates(int cell) const { return &Coordinates_[std::size_t(cell) * Dim]; }

    float HeadDistance(const float* a, const float* b) const {
        float sum = 0;
        for (int d = 0; d < TCellSpace::Head; ++d)
            sum += (a[d] - b[d]) * (a[d] - b[d]);
        return sum;
    }

    // Weighted k-means of the cells, seeded by k-means++ with a fixed seed.
    void ClusterCells() {
        const int n = static_cast<int>(Cells_.size());
        TileCount_ = std::min(Options_.Tiles, n);
        Owner_.assign(n, 0);
        Centres_.assign(std::size_t(TileCount_) * Dim, 0.0f);
        if (TileCount_ == n) {
            for (int i = 0; i < n; ++i) {
                Owner_[i] = i;
                std::memcpy(&Centres_[std::size_t(i) * Dim], Coordinates(i), Dim * sizeof(float));
            }
            return;
        }
        std::mt19937_64 random(0x7A11);
        std::vector<float> nearest(n, INFINITY);
        int chosen = static_cast<int>(std::max_element(Weights_.begin(), Weights_.end()) - Weights_.begin());
        for (int k = 0; k < TileCount_; ++k) {
            std::memcpy(&Centres_[std::size_t(k) * Dim], Coordinates(chosen), Dim * sizeof(float));
            double total = 0;
            for (int i = 0; i < n; ++i) {
                nearest[i] = std::min(nearest[i], HeadDistance(Coordinates(i), Coordinates(chosen)));
                total += double(nearest[i]) * Weights_[i];
            }
            if (total <= 0) break;
            // An exact draw from 53 random bits, independent of the library's distributions.
            const double target = double(random() >> 11) / double(1ull << 53) * total;
            double running = 0;
            chosen = n - 1;
            for (int i = 0; i < n; ++i) {
                running += double(nearest[i]) * Weights_[i];
                if (running > target && nearest[i] > 0) {
                    chosen = i;
                    break;
                }
            }
        }
        for (int round = 0; round < ClusterRounds; ++round) {
            const bool changed = Assign(Centres_);
            UpdateCentres();
            Step(Control_, 15 + round * 5);
            if (!changed && round > 0) break;
        }
        Assign(Centres_);
    }

    // Every cell to its nearest centre; whether any owner changed. The cells are split between two
    // threads in fixed halves; each cell's answer is the same whichever thread finds it.
    bool Assign(const std::vector<float>& centres) {
        const int n = static_cast<int>(Cells_.size());
        Error_.assign(n, 0);
        std::array<bool, 2> changed{};
        const auto work = [&](int part, int from, int to) {
            for (int i = from; i < to; ++i) {
                float distance = 0;
                const int owner = NearestCentre(Coordinates(i), centres.data(), TileCount_, Owner_[i], distance);
                changed[part] = changed[part] || owner != Owner_[i];
                Owner_[i] = owner;
                Error_[i] = distance * Weights_[i];
            }
        };
        if (n < 2048) {
            work(0, 0, n);
        } else {
            std::thread helper(work, 1, n / 2, n);
            work(0, 0, n / 2);
            helper.join();
        }
        return changed[0] || changed[1];
    }

    // The cell that costs most where it is, for a tile that lost all its cells.
    int WorstCell(std::vector<std::uint8_t>& taken) const {
        int worst = -1;
        for (int i = 0; i < static_cast<int>(Error_.size()); ++i)
            if (!taken[i] && (worst < 0 || Error_[i] > Error_[worst])) worst = i;
        if (worst >= 0) taken[worst] = 1;
        return worst;
    }

    void UpdateCentres() {
        std::vector<double> sums(std::size_t(TileCount_) * Dim, 0.0);
        std::vector<double> totals(TileCount_, 0.0);
        for (int i = 0; i < static_cast<int>(Cells_.size()); ++i) {
            const float* x = Coordinates(i);
            double* s = &sums[std::size_t(Owner_[i]) * Dim];
            for (int d = 0; d < Dim; ++d)
                s[d] += double(Weights_[i]) * x[d];
            totals[Owner_[i]] += Weights_[i];
        }
        std::vector<std::uint8_t> taken(Cells_.size(), 0);
        for (int k = 0; k < TileCount_; ++k) {
            float* centre = &Centres_[std::size_t(k) * Dim];
            if (totals[k] > 0) {
                for (int d = 0; d < Dim; ++d)
                    centre[d] = static_cast<float>(sums[std::size_t(k) * Dim + d] / totals[k]);
            } else if (const int worst = WorstCell(taken); worst >= 0) {
                std::memcpy(centre, Coordinates(worst), Dim * sizeof(float));
            }
        }
    }

    // Each tile's pixels as the weighted mean of its cells, and how much of each pixel is clear.
    void TileMeans() {
        Means_.assign(std::size_t(TileCount_) * 64, TRgb{});
        ClearShare_.assign(std::size_t(TileCount_) * 64, 0.0f);
        TileWeights_.assign(TileCount_, 0.0f);
        std::vector<double> sums(std::size_t(TileCount_) * 64 * 4, 0.0);
        for (int i = 0; i < static_cast<int>(Cells_.size()); ++i) {
            const int t = Owner_[i];
            TileWeights_[t] += Weights_[i];
            double* s = &sums[std::size_t(t) * 256];
            for (int p = 0; p < 64; ++p) {
                for (int ch = 0; ch < 3; ++ch)
                    s[p * 4 + ch] += double(Weights_[i]) * Cells_[i][p * 3 + ch];
                s[p * 4 + 3] += double(Weights_[i]) * ClearOf_[i][p];
            }
        }
        std::vector<std::uint8_t> taken(Cells_.size(), 0);
        for (int t = 0; t < TileCount_; ++t) {
            int from = -1;
            double total = TileWeights_[t];
            if (total <= 0) {
                // An empty tile takes over the costliest cell, which it then fits exactly.
                from = Error_.empty() ? -1 : WorstCell(taken);
                if (from < 0) continue;
                total = 1;
            }
            for (int p = 0; p < 64; ++p) {
                TRgb& mean = Means_[std::size_t(t) * 64 + p];
                if (from >= 0) {
                    mean = {Cells_[from][p * 3], Cells_[from][p * 3 + 1], Cells_[from][p * 3 + 2]};
                    ClearShare_[std::size_t(t) * 64 + p] = ClearOf_[from][p];
                    continue;
                }
                const double* s = &sums[std::size_t(t) * 256 + p * 4];
                mean = {float(s[0] / total), float(s[1] / total), float(s[2] / total)};
                ClearShare_[std::size_t(t) * 64 + p] = float(s[3] / total);
            }
        }
    }

    // Opaque colours the palette may hold: one entry goes to clear pixels when there are any.
    int OpaqueBudget() const { return std::max(1, Options_.Colors - (Laid_.AnyClear ? 1 : 0)); }
    int FirstOpaque() const { return Laid_.AnyClear ? 1 : 0; }

    void ChoosePalette() {
        Palette_.clear();
        if (Laid_.AnyClear) Palette_.push_back({0, 0, 0});
        // When the picture's own colours fit, they are the palette: pixel art keeps its colours.
        std::vector<std::uint16_t> distinct = DistinctKeys(Keys(Laid_));
        std::erase(distinct, ClearKey);
        if (static_cast<int>(distinct.size()) <= OpaqueBudget()) {
            FixedPalette_ = true;
            for (std::uint16_t key : distinct)
                Palette_.push_back(KeyColour(key));
            return;
        }
        std::vector<TRgb> points;
        std::vector<float> weights;
        for (int t = 0; t < TileCount_; ++t)
            for (int p = 0; p < 64; ++p) {
                const float opaque = 1 - ClearShare_[std::size_t(t) * 64 + p];
                if (TileWeights_[t] * opaque <= 0) continue;
                points.push_back(Means_[std::size_t(t) * 64 + p]);
                weights.push_back(TileWeights_[t] * opaque);
            }
        for (const TRgb& colour : ChooseColours(points, weights, OpaqueBudget()))
            Palette_.push_back(SnapColour(colour));
        if (static_cast<int>(Palette_.size()) == FirstOpaque()) Palette_.push_back({0, 0, 0});
    }

    // Each tile's pixels to palette entries, dithered within the tile when asked, so that
    // dithering never makes two equal cells differ.
    void QuantiseTiles() {
        static constexpr int Bayer[64] = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                                          12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                                          3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                                          15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
        constexpr float OrderedStrength = 12.0f;
        TileIndices_.assign(std::size_t(TileCount_) * 64, 0);
        for (int t = 0; t < TileCount_; ++t) {
            std::array<TRgb, 64> wanted;
            for (int p = 0; p < 64; ++p)
                wanted[p] = Means_[std::size_t(t) * 64 + p];
            for (int p = 0; p < 64; ++p) {
                std::uint8_t& index = TileIndices_[std::size_t(t) * 64 + p];
                if (Laid_.AnyClear && ClearShare_[std::size_t(t) * 64 + p] > 0.5f) {
                    index = 0;
                    continue;
                }
                TRgb target = wanted[p];
                if (Options_.Dither == TDither::Ordered) {
                    const float offset = ((Bayer[p] + 0.5f) / 64.0f - 0.5f) * OrderedStrength;
                    for (float& c : target)
                        c += offset;
                }
                index = static_cast<std::uint8_t>(NearestColour(Palette_, target, FirstOpaque()));
                if (Options_.Dither == TDither::Diffusion) {
                    // Floyd-Steinberg, kept inside the tile.
                    const TRgb& got = Palette_[index];
                    const int x = p % 8, y = p / 8;
                    const auto spread = [&](int dx, int dy, float share) {
                        if (x + dx < 0 || x + dx > 7 || y + dy > 7) return;
                        TRgb& next = wanted[(y + dy) * 8 + x + dx];
                        for (int ch = 0; ch < 3; ++ch)
                            next[ch] += (target[ch] - got[ch]) * share;
                    };
                    spread(1, 0, 7.0f / 16);
                    spread(-1, 1, 3.0f / 16);
                    spread(0, 1, 5.0f / 16);
                    spread(1, 1, 1.0f / 16);
                }
            }
        }
    }

    void AssignToQuantisedTiles() {
        std::vector<float> quantised(std::size_t(TileCount_) * Dim);
        for (int t = 0; t < TileCount_; ++t) {
            TRgbCell cell;
            for (int p = 0; p < 64; ++p) {
                const int index = TileIndices_[std::size_t(t) * 64 + p];
                for (int ch = 0; ch < 3; ++ch)
                    cell[p * 3 + ch] = Laid_.AnyClear && index == 0 ? ClearPlace : Palette_[index][ch];
            }
            Space_.Transform(cell, &quantised[std::size_t(t) * Dim]);
        }
        Assign(quantised);
    }

    // Each opaque entry moves to the mean of the pixels drawn with it, then snaps to the console.
    void RefitPalette() {
        std::vector<double> sums(Palette_.size() * 4, 0.0);
        for (int t = 0; t < TileCount_; ++t)
            for (int p = 0; p < 64; ++p) {
                const int index = TileIndices_[std::size_t(t) * 64 + p];
                const double w = TileWeights_[t] * (1 - ClearShare_[std::size_t(t) * 64 + p]);
                const TRgb& mean = Means_[std::size_t(t) * 64 + p];
                for (int ch = 0; ch < 3; ++ch)
                    sums[index * 4 + ch] += w * mean[ch];
                sums[index * 4 + 3] += w;
            }
        for (std::size_t k = FirstOpaque(); k < Palette_.size(); ++k)
            if (sums[k * 4 + 3] > 0)
                Palette_[k] = SnapColour({float(sums[k * 4] / sums[k * 4 + 3]),
                                          float(sums[k * 4 + 1] / sums[k * 4 + 3]),
                                          float(sums[k * 4 + 2] / sums[k * 4 + 3])});
    }

    const TLaid& Laid_;
    const TFitOptions& Options_;
    const TFitControl& Control_;
    TCellSpace Space_;
    std::vector<TRgbCell> Cells_;                // distinct cells
    std::vector<std::array<float, 64>> ClearOf_; // their clear pixels
    std::vector<float> Weights_;                 // how often each occurs
    std::vector<int> CellOf_;                    // map cell -> distinct cell
    std::vector<float> Coordinates_;
    std::vector<int> Owner_;   // distinct cell -> tile
    std::vector<float> Error_; // its weighted squared error there
    int TileCount_ = 0;
    std::vector<float> Centres_;
    std::vector<TRgb> Means_;
    std::vector<float> ClearShare_;
    std::vector<float> TileWeights_;
    std::vector<TRgb> Palette_;
    bool FixedPalette_ = false;
    std::vector<std::uint8_t> TileIndices_;
};

} // namespace

TFitResult FitPicture(const TRgbaPicture& picture, const TFitOptions& options, const TFitControl& control) {
    TFitOptions budgets = options;
    budgets.Colors = std::clamp(budgets.Colors, 1, 256);
    budgets.Tiles = std::clamp(budgets.Tiles, 1, 256);
    Step(control, 0);
    const TLaid laid = Lay(picture);
    TFitResult result;
    result.Data = Lossless(laid, budgets);
    Step(control, 5);
    if (!result.Data) result.Data = TFitter(laid, budgets, control).Run();
    result.Quality = MeasureFit(*result.Data, picture);
    Step(control, 100);
    return result;
}
