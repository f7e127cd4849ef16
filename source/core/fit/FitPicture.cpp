#include "FitPicture.h"

#include "CellSpace.h"
#include "ConsoleColour.h"
#include "FitFinish.h"
#include "FitJobs.h"
#include "FitQuality.h"
#include "PaletteFit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numeric>
#include <random>
#include <string>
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

// The picture laid on the map: its pixels from the offset on, opaque black elsewhere. Clear pixels
// are marked when keepClear is set; otherwise they are laid as the black they read as.
struct TLaid {
    std::vector<std::uint8_t> Rgb;   // Side x Side x 3
    std::vector<std::uint8_t> Clear; // Side x Side, 1 where the picture is transparent
    bool AnyClear = false;
};

TLaid Lay(const TRgbaPicture& picture, TMapOffset offset, bool keepClear) {
    TLaid laid;
    laid.Rgb.assign(std::size_t(Side) * Side * 3, 0);
    laid.Clear.assign(std::size_t(Side) * Side, 0);
    const int width = std::min(picture.Width, Side - offset.X);
    const int height = std::min(picture.Height, Side - offset.Y);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* in = &picture.Pixels[(std::size_t(y) * picture.Width + x) * 4];
            const std::size_t at = std::size_t(y + offset.Y) * Side + x + offset.X;
            if (in[3] == 0) {
                if (!keepClear) continue;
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
std::unique_ptr<TMode7Data> Lossless(const TLaid& laid, const std::vector<std::uint16_t>& keys,
                                     const std::vector<std::uint16_t>& distinct, const TFitOptions& options) {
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
    // distinct: the map's 15-bit colours, a clear key among them.
    TFitter(const TLaid& laid, const TFitOptions& options, const TFitControl& control,
            std::vector<std::uint16_t> distinct)
        : Laid_(laid), Options_(options), Control_(&control), Threads_(FitJobs::Threads(options.Jobs)),
          OwnColours_(std::move(distinct)) {
        std::erase(OwnColours_, ClearKey);
    }

    std::unique_ptr<TMode7Data> Run() {
        CollectCells();
        Step(*Control_, 10);
        Space_.LearnOrder(Cells_, Weights_);
        Coordinates_.resize(Cells_.size() * Dim);
        FitJobs::For(Threads_, static_cast<int>(Cells_.size()), AssignChunk, [&](int from, int to) {
            for (int i = from; i < to; ++i)
                Space_.Transform(Placed(Cells_[i], ClearOf_[i]), &Coordinates_[std::size_t(i) * Dim]);
        });
        Step(*Control_, 15);
        // A few distinct cells leave time for more than one grouping; the best one goes on to the
        // tile moves.
        const int restarts = std::clamp(RestartCells / static_cast<int>(Cells_.size()), 1, MaxRestarts);
        if (restarts == 1) {
            Group(ClusterSeed, 15, 75);
        } else {
            // The groupings run side by side, each on a copy of the cells; the first of the best
            // wins, so that the threads never change which.
            std::vector<TState> states(restarts);
            std::vector<double> errors(restarts);
            std::size_t fixedEnd = 0;
            TFitControl quiet;
            quiet.Cancelled = Control_->Cancelled;
            FitJobs::For(std::min(Threads_, restarts), restarts, 1, [&](int from, int to) {
                for (int r = from; r < to; ++r) {
                    TFitter run(*this, quiet, std::max(1, Threads_ / restarts));
                    errors[r] = run.Group(ClusterSeed + r, 0, 0);
                    states[r] = run.Save();
                    if (r == 0) fixedEnd = run.FixedEnd_;
                }
            });
            const int best =
                static_cast<int>(std::min_element(errors.begin(), errors.end()) - errors.begin());
            TileCount_ = std::min(Options_.Tiles, static_cast<int>(Cells_.size()));
            FixedEnd_ = fixedEnd;
            Load(std::move(states[best]));
            Step(*Control_, 75);
        }
        MoveTiles(75, 90);
        Step(*Control_, 90);
        Finish();
        Step(*Control_, 95);
        std::vector<int> tileOf(CellCount);
        for (int c = 0; c < CellCount; ++c)
            tileOf[c] = Owner_[CellOf_[c]];
        return Assemble(MapIndices(tileOf), Palette_, Laid_.AnyClear);
    }

  private:
    // A copy that groups the same cells apart from the original, with its own control and threads.
    TFitter(const TFitter& other, const TFitControl& control, int threads) : TFitter(other) {
        Control_ = &control;
        Threads_ = threads;
    }

    // One grouping of the cells from seed, refined; its error. Progress runs between the percents.
    double Group(std::uint64_t seed, int fromPercent, int toPercent) {
        const int middle = fromPercent + (toPercent - fromPercent) * 7 / 12;
        ClusterCells(seed, fromPercent, middle);
        TileMeans();
        ChoosePalette();
        return Refine(MaxRefinePasses, middle, toPercent);
    }

    // The refined tiles and palette finished exactly against the picture (see FinishFit).
    void Finish() {
        TFinishCells cells;
        const int n = static_cast<int>(Cells_.size());
        cells.Rgb.resize(n);
        cells.Clear.assign(n, 0);
        cells.Weights.resize(n);
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < Dim; ++k)
                cells.Rgb[i][k] = static_cast<std::uint8_t>(Cells_[i][k]);
            for (int p = 0; p < 64; ++p)
                if (ClearOf_[i][p] > 0) cells.Clear[i] |= std::uint64_t{1} << p;
            cells.Weights[i] = static_cast<std::int64_t>(Weights_[i]);
        }
        TFinishState state;
        state.Palette = Palette_;
        state.Tiles.resize(TileCount_);
        for (int t = 0; t < TileCount_; ++t)
            std::memcpy(state.Tiles[t].data(), &TileIndices_[std::size_t(t) * 64], 64);
        state.Owner = Owner_;
        TFinishBudgets budgets;
        budgets.Tiles = Options_.Tiles;
        budgets.Colours = Options_.Colors;
        budgets.ClearEntry = Laid_.AnyClear;
        budgets.Dithered = Options_.Dither != TDither::None;
        budgets.Threads = Threads_;
        // The picture's own colours, when the palette keeps them, stay as they are.
        budgets.Fixed.assign(
            Palette_.begin() + FirstOpaque(),
            Palette_.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(FixedEnd_, FirstOpaque())));
        FinishFit(cells, state, budgets);
        Palette_ = std::move(state.Palette);
        TileCount_ = static_cast<int>(state.Tiles.size());
        TileIndices_.resize(std::size_t(TileCount_) * 64);
        for (int t = 0; t < TileCount_; ++t)
            std::memcpy(&TileIndices_[std::size_t(t) * 64], state.Tiles[t].data(), 64);
        Owner_ = std::move(state.Owner);
    }

    std::vector<std::uint8_t> MapIndices(const std::vector<int>& tileOf) const {
        std::vector<std::uint8_t> indices(std::size_t(Side) * Side);
        for (int c = 0; c < CellCount; ++c) {
            const std::uint8_t* tile = &TileIndices_[std::size_t(tileOf[c]) * 64];
            const int x0 = (c % CellsPerRow) * 8, y0 = (c / CellsPerRow) * 8;
            for (int r = 0; r < 8; ++r)
                std::memcpy(&indices[std::size_t(y0 + r) * Side + x0], tile + r * 8, 8);
        }
        return indices;
    }

    // Alternating refits stop when a pass gains less than this share of the error, or after
    // MaxRefinePasses.
    static constexpr int MaxRefinePasses = 8;
    static constexpr double Settled = 1e-4;
    // Tile moves tried after the refits, and the refit passes after a move that gains. Refits
    // after moves stop once they have assigned MoveWork cells in all: a few on a photograph, where
    // a move gains little, and dozens on pixel art of few distinct cells, where each gains much.
    static constexpr int TileMoves = 64;
    static constexpr int MovePasses = 2;
    static constexpr std::int64_t MoveWork = std::int64_t{8} * CellCount;
    // Groupings tried from different seeds: as many as make RestartCells distinct cells in all, at
    // most MaxRestarts. A photograph's 16,384 distinct cells get one; pixel art of a few thousand,
    // several.
    static constexpr int RestartCells = 16384;
    static constexpr int MaxRestarts = 6;
    static constexpr std::uint64_t ClusterSeed = 0x7A11;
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

    static constexpr int ClusterRounds = 10;
    // Cells a thread takes at a time.
    static constexpr int AssignChunk = 256;

    // Equal cells become one, counted as often as they occur.
    void CollectCells() {
        std::unordered_map<std::string, int> seen;
        seen.reserve(CellCount * 2);
        // Room for every cell at once: growing by doubling would copy up to 16 MiB of cells.
        Cells_.reserve(CellCount);
        ClearOf_.reserve(CellCount);
        Weights_.reserve(CellCount);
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

    // Weighted k-means of the cells, seeded by k-means++ from seed.
    void ClusterCells(std::uint64_t seed, int fromPercent, int toPercent) {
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
        std::mt19937_64 random(seed);
        std::vector<float> nearest(n, INFINITY);
        int chosen = static_cast<int>(std::max_element(Weights_.begin(), Weights_.end()) - Weights_.begin());
        for (int k = 0; k < TileCount_; ++k) {
            std::memcpy(&Centres_[std::size_t(k) * Dim], Coordinates(chosen), Dim * sizeof(float));
            FitJobs::For(Threads_, n, AssignChunk * 4, [&](int from, int to) {
                for (int i = from; i < to; ++i)
                    nearest[i] = std::min(nearest[i], HeadDistance(Coordinates(i), Coordinates(chosen)));
            });
            double total = 0;
            for (int i = 0; i < n; ++i)
                total += double(nearest[i]) * Weights_[i];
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
            Step(*Control_, fromPercent + (toPercent - fromPercent) * round / ClusterRounds);
            if (!changed && round > 0) break;
        }
        Assign(Centres_);
    }

    // Every cell to its nearest centre; whether any owner changed. Each cell's answer is the
    // same whichever thread finds it.
    bool Assign(const std::vector<float>& centres) {
        const int n = static_cast<int>(Cells_.size());
        Error_.assign(n, 0);
        std::atomic<bool> changed{false};
        const TCentreTable table(centres.data(), TileCount_);
        FitJobs::For(Threads_, n, AssignChunk, [&](int from, int to) {
            bool moved = false;
            for (int i = from; i < to; ++i) {
                float distance = 0;
                const int owner = NearestCentre(Coordinates(i), table, Owner_[i], distance);
                moved = moved || owner != Owner_[i];
                Owner_[i] = owner;
                Error_[i] = distance * Weights_[i];
            }
            if (moved) changed = true;
        });
        return changed;
    }

    // The cell that costs most where it is, for a tile that lost all its cells.
    int WorstCell(std::vector<std::uint8_t>& taken) const {
        int worst = -1;
        for (int i = 0; i < static_cast<int>(Error_.size()); ++i)
            if (!taken[i] && (worst < 0 || Error_[i] > Error_[worst])) worst = i;
        if (worst >= 0) taken[worst] = 1;
        return worst;
    }

    // The cells of each tile in the order of the cells: tile t's are members[from[t]..from[t + 1]).
    void Members(std::vector<int>& from, std::vector<int>& members) const {
        from.assign(TileCount_ + 1, 0);
        for (int owner : Owner_)
            ++from[owner + 1];
        for (int t = 0; t < TileCount_; ++t)
            from[t + 1] += from[t];
        members.resize(Owner_.size());
        std::vector<int> next(from.begin(), from.end() - 1);
        for (int i = 0; i < static_cast<int>(Owner_.size()); ++i)
            members[next[Owner_[i]]++] = i;
    }

    // Each tile's sums over its own cells, in the order of the cells, tiles side by side on the
    // threads: the same bits on any number of them.
    template <typename TAdd> void ForEachTile(const TAdd& add) const {
        std::vector<int> from, members;
        Members(from, members);
        FitJobs::For(Threads_, TileCount_, 4, [&](int first, int last) {
            for (int t = first; t < last; ++t)
                for (int k = from[t]; k < from[t + 1]; ++k)
                    add(t, members[k]);
        });
    }

    void UpdateCentres() {
        std::vector<double> sums(std::size_t(TileCount_) * Dim, 0.0);
        std::vector<double> totals(TileCount_, 0.0);
        ForEachTile([&](int t, int i) {
            const float* x = Coordinates(i);
            double* s = &sums[std::size_t(t) * Dim];
            for (int d = 0; d < Dim; ++d)
                s[d] += double(Weights_[i]) * x[d];
            totals[t] += Weights_[i];
        });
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
        ForEachTile([&](int t, int i) {
            TileWeights_[t] += Weights_[i];
            double* s = &sums[std::size_t(t) * 256];
            for (int p = 0; p < 64; ++p) {
                for (int ch = 0; ch < 3; ++ch)
                    s[p * 4 + ch] += double(Weights_[i]) * Cells_[i][p * 3 + ch];
                s[p * 4 + 3] += double(Weights_[i]) * ClearOf_[i][p];
            }
        });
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

    double TotalError() const {
        double total = 0;
        for (float e : Error_)
            total += e;
        return total;
    }

    // What a refit may have to take back.
    struct TState {
        std::vector<TRgb> Palette;
        std::vector<std::uint8_t> TileIndices;
        std::vector<int> Owner;
        std::vector<float> Error;
        std::vector<TRgb> Means;
        std::vector<float> ClearShare;
        std::vector<float> TileWeights;
    };
    TState Save() const {
        return {Palette_, TileIndices_, Owner_, Error_, Means_, ClearShare_, TileWeights_};
    }
    void Load(TState state) {
        Palette_ = std::move(state.Palette);
        TileIndices_ = std::move(state.TileIndices);
        Owner_ = std::move(state.Owner);
        Error_ = std::move(state.Error);
        Means_ = std::move(state.Means);
        ClearShare_ = std::move(state.ClearShare);
        TileWeights_ = std::move(state.TileWeights);
    }

    // Quantised tiles and palette refitted in turn, each step exact for the other's choice, until
    // the error settles; the best state seen stays (snapping to console levels can undo a gain).
    // Returns its error.
    double Refine(int passes, int fromPercent = 0, int toPercent = 0) {
        QuantiseTiles();
        AssignToQuantisedTiles();
        double best = TotalError();
        TState kept = Save();
        for (int pass = 0; pass < passes; ++pass) {
            TileMeans();
            RefitPalette();
            QuantiseTiles();
            AssignToQuantisedTiles();
            const double error = TotalError();
            if (fromPercent < toPercent)
                Step(*Control_, fromPercent + (toPercent - fromPercent) * pass / passes);
            if (!(error < best)) break;
            const bool settled = error > best * (1 - Settled);
            best = error;
            kept = Save();
            if (settled) break;
        }
        Load(std::move(kept));
        return best;
    }

    // Local search: the tile that the others could best do without is moved onto the cell that
    // fits worst. The move's gain with the tiles as they are is found exactly and cheaply (only
    // the moved tile's own cells need a new nearest tile); a move that gains is refitted, and
    // stays when the error after the refit falls.
    void MoveTiles(int fromPercent, int toPercent) {
        if (TileCount_ < 2 || TileCount_ >= static_cast<int>(Cells_.size())) return;
        double error = TotalError();
        std::vector<std::uint8_t> seeded(Cells_.size(), 0);
        std::vector<std::uint8_t> tried(TileCount_, 0);
        std::vector<float> quantised = QuantisedCoordinates();
        std::vector<double> costs = RemovalCosts(quantised);
        std::int64_t work = 0;
        for (int move = 0; move < TileMoves && work < MoveWork; ++move) {
            Step(*Control_, fromPercent + (toPercent - fromPercent) * move / TileMoves);
            // The untried tile that the others could best do without.
            int tile = -1;
            for (int t = 0; t < TileCount_; ++t)
                if (!tried[t] && (tile < 0 || costs[t] < costs[tile])) tile = t;
            const int cell = WorstCell(seeded);
            if (tile < 0 || cell < 0) break;
            tried[tile] = 1;
            std::vector<float> moved = quantised;
            Space_.Transform(QuantisedCell(cell), &moved[std::size_t(tile) * Dim]);
            if (!(MoveGain(moved, tile) < 0)) continue;
            TState before = Save();
            for (int p = 0; p < 64; ++p) {
                Means_[std::size_t(tile) * 64 + p] = {Cells_[cell][p * 3], Cells_[cell][p * 3 + 1],
                                                      Cells_[cell][p * 3 + 2]};
                ClearShare_[std::size_t(tile) * 64 + p] = ClearOf_[cell][p];
            }
            const double refitted = Refine(MovePasses);
            work += std::int64_t(Cells_.size()) * (MovePasses + 1);
            if (refitted < error) {
                error = refitted;
                quantised = QuantisedCoordinates();
                costs = RemovalCosts(quantised);
                std::fill(tried.begin(), tried.end(), 0);
            } else {
                Load(std::move(before));
            }
        }
    }

    // A cell's pixels in the palette's nearest colours, clear pixels at the clear place.
    TRgbCell QuantisedCell(int cell) const {
        const TColourSearch search(Palette_, FirstOpaque());
        TRgbCell out;
        for (int p = 0; p < 64; ++p) {
            const bool clear = Laid_.AnyClear && ClearOf_[cell][p] > 0.5f;
            const TRgb pixel = {Cells_[cell][p * 3], Cells_[cell][p * 3 + 1], Cells_[cell][p * 3 + 2]};
            const TRgb& colour = Palette_[search.Nearest(pixel)];
            for (int ch = 0; ch < 3; ++ch)
                out[p * 3 + ch] = clear ? ClearPlace : colour[ch];
        }
        return out;
    }

    // How the total error changes when tile's quantised form becomes the one in moved (its other
    // tiles unchanged) and every cell goes to its nearest tile.
    double MoveGain(const std::vector<float>& moved, int tile) const {
        const float* added = &moved[std::size_t(tile) * Dim];
        const TCentreTable table(moved.data(), TileCount_);
        return FitJobs::Sum(Threads_, static_cast<int>(Cells_.size()), AssignChunk, [&](int from, int to) {
            double gain = 0;
            for (int i = from; i < to; ++i) {
                const float* x = Coordinates(i);
                if (Owner_[i] == tile) {
                    float distance = 0;
                    NearestCentre(x, table, -1, distance);
                    gain += double(distance) * Weights_[i] - Error_[i];
                    continue;
                }
                // Only a cell that the new tile fits better than its own changes.
                const float limit = Weights_[i] > 0 ? Error_[i] / Weights_[i] : 0;
                float sum = 0;
                for (int d = 0; d < Dim && sum < limit; ++d)
                    sum += (x[d] - added[d]) * (x[d] - added[d]);
                if (sum < limit) gain += double(sum) * Weights_[i] - Error_[i];
            }
            return gain;
        });
    }

    // What each tile's cells would lose at most if it went: its weight times the distance to the
    // nearest other tile, both as quantised.
    std::vector<double> RemovalCosts(const std::vector<float>& quantised) const {
        std::vector<double> costs(TileCount_);
        for (int t = 0; t < TileCount_; ++t) {
            double nearest = INFINITY;
            for (int u = 0; u < TileCount_; ++u)
                if (u != t) {
                    const float* a = &quantised[std::size_t(t) * Dim];
                    const float* b = &quantised[std::size_t(u) * Dim];
                    float sum = 0;
                    for (int d = 0; d < Dim && sum < nearest; ++d)
                        sum += (a[d] - b[d]) * (a[d] - b[d]);
                    nearest = std::min(nearest, double(sum));
                }
            costs[t] = nearest * TileWeights_[t];
        }
        return costs;
    }

    // Opaque colours the palette may hold: one entry goes to clear pixels when there are any.
    int OpaqueBudget() const { return std::max(1, Options_.Colors - (Laid_.AnyClear ? 1 : 0)); }
    int FirstOpaque() const { return Laid_.AnyClear ? 1 : 0; }

    void ChoosePalette() {
        Palette_.clear();
        if (Laid_.AnyClear) Palette_.push_back({0, 0, 0});
        // When the picture's own colours fit, they stay in the palette as they are (pixel art keeps
        // its colours), and the entries left over take blends where tiles stand for unlike cells.
        const bool ownColours = static_cast<int>(OwnColours_.size()) <= OpaqueBudget();
        if (ownColours)
            for (std::uint16_t key : OwnColours_)
                Palette_.push_back(KeyColour(key));
        FixedEnd_ = Palette_.size();
        std::vector<TRgb> points;
        std::vector<float> weights;
        for (int t = 0; t < TileCount_; ++t)
            for (int p = 0; p < 64; ++p) {
                const float opaque = 1 - ClearShare_[std::size_t(t) * 64 + p];
                if (TileWeights_[t] * opaque <= 0) continue;
                points.push_back(Means_[std::size_t(t) * 64 + p]);
                weights.push_back(TileWeights_[t] * opaque);
            }
        MergeEqualPoints(points, weights);
        if (ownColours) {
            const std::vector<TRgb> own(Palette_.begin() + FirstOpaque(), Palette_.end());
            const int spare = OpaqueBudget() - static_cast<int>(own.size());
            for (const TRgb& colour : ChooseColoursBeside(points, weights, own, spare, Threads_))
                Palette_.push_back(SnapColour(colour));
        } else {
            for (const TRgb& colour : ChooseColours(points, weights, OpaqueBudget(), Threads_))
                Palette_.push_back(SnapColour(colour));
        }
        if (static_cast<int>(Palette_.size()) == FirstOpaque()) Palette_.push_back({0, 0, 0});
    }

    // Equal points become one, their weights added, in the order of the colours: pixel art's tiles
    // repeat a few colours thousands of times, and every palette round costs a search a point.
    static void MergeEqualPoints(std::vector<TRgb>& points, std::vector<float>& weights) {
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

    // Each tile's pixels to palette entries, dithered within the tile when asked, so that
    // dithering never makes two equal cells differ.
    void QuantiseTiles() {
        TileIndices_.assign(std::size_t(TileCount_) * 64, 0);
        const TColourSearch search(Palette_, FirstOpaque());
        FitJobs::For(Threads_, TileCount_, 4, [&](int first, int last) {
            for (int t = first; t < last; ++t)
                QuantiseTile(t, search);
        });
    }

    void QuantiseTile(int t, const TColourSearch& search) {
        static constexpr int Bayer[64] = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                                          12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                                          3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                                          15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
        constexpr float OrderedStrength = 12.0f;
        {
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
                index = static_cast<std::uint8_t>(search.Nearest(target));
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

    std::vector<float> QuantisedCoordinates() const {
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
        return quantised;
    }

    void AssignToQuantisedTiles() { Assign(QuantisedCoordinates()); }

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
        for (std::size_t k = std::max<std::size_t>(FirstOpaque(), FixedEnd_); k < Palette_.size(); ++k)
            if (sums[k * 4 + 3] > 0)
                Palette_[k] = SnapColour({float(sums[k * 4] / sums[k * 4 + 3]),
                                          float(sums[k * 4 + 1] / sums[k * 4 + 3]),
                                          float(sums[k * 4 + 2] / sums[k * 4 + 3])});
    }

    const TLaid& Laid_;
    const TFitOptions& Options_;
    const TFitControl* Control_;
    int Threads_;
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
    std::vector<std::uint16_t> OwnColours_; // the picture's opaque 15-bit colours
    std::size_t FixedEnd_ = 0;              // entries before it never move: the picture's own colours
    std::vector<std::uint8_t> TileIndices_;
};

} // namespace

namespace {

// Fits in at most this many of the placements that tie for the fewest distinct cells: a photograph
// ties at all 64, and its PSNR hardly depends on where it lies.
constexpr int MaxAlignFits = 3;

// What another placement must gain over the top-left, in dB over the whole picture, to move a
// picture that covers the whole map: far more than placements of a photograph differ by.
constexpr double FullPictureGain = 0.5;

// How many distinct cells the picture makes at the offset, colours taken as the console holds them.
int DistinctCells(const std::vector<std::uint16_t>& keys, int width, int height, TMapOffset offset) {
    const auto hashAt = [&](int x0, int y0) {
        std::uint64_t hash = 0x9E3779B97F4A7C15ull;
        for (int y = y0; y < y0 + 8; ++y)
            for (int x = x0; x < x0 + 8; ++x) {
                // Outside the picture is the black fill.
                const std::uint64_t key =
                    x >= 0 && y >= 0 && x < width && y < height ? keys[std::size_t(y) * width + x] : 0;
                hash = (hash ^ key) * 0x100000001B3ull;
                hash ^= hash >> 29;
            }
        return hash;
    };
    std::vector<std::uint64_t> hashes;
    hashes.reserve(CellCount);
    bool anyFill = false;
    for (int c = 0; c < CellCount; ++c) {
        const int x0 = (c % CellsPerRow) * 8 - offset.X, y0 = (c / CellsPerRow) * 8 - offset.Y;
        // Cells wholly outside a small picture are all the same fill: counted once.
        if (x0 >= width || y0 >= height || x0 + 8 <= 0 || y0 + 8 <= 0)
            anyFill = true;
        else
            hashes.push_back(hashAt(x0, y0));
    }
    if (anyFill) hashes.push_back(hashAt(-8, -8));
    std::sort(hashes.begin(), hashes.end());
    return static_cast<int>(std::unique(hashes.begin(), hashes.end()) - hashes.begin());
}

// The placements with the fewest distinct cells, (0, 0) first, then row by row.
std::vector<TMapOffset> FewestCellPlacements(const TRgbaPicture& picture) {
    const int width = std::min(picture.Width, Side), height = std::min(picture.Height, Side);
    std::vector<std::uint16_t> keys(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* in = &picture.Pixels[(std::size_t(y) * picture.Width + x) * 4];
            keys[std::size_t(y) * width + x] =
                in[3] == 0 ? ClearKey : ConsoleColour::Key(in[0], in[1], in[2]);
        }
    std::vector<TMapOffset> best;
    int fewest = CellCount + 1;
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx) {
            const int count = DistinctCells(keys, width, height, {dx, dy});
            if (count < fewest) best.clear(), fewest = count;
            if (count == fewest) best.push_back({dx, dy});
        }
    return best;
}

TFitResult FitAt(const TRgbaPicture& picture, const TFitOptions& budgets, TMapOffset offset,
                 const TFitControl& control) {
    // Clear pixels take an entry of their own, colour 0, only where the budget leaves room for
    // a colour beside it: in one colour they are black, as the fill around the picture is.
    const TLaid laid = Lay(picture, offset, budgets.Colors > 1);
    TFitResult result;
    const std::vector<std::uint16_t> keys = Keys(laid);
    std::vector<std::uint16_t> distinct = DistinctKeys(keys);
    result.Data = Lossless(laid, keys, distinct, budgets);
    Step(control, 5);
    if (result.Data) {
        result.Quality = MeasureFit(*result.Data, picture, offset);
    } else {
        TFitter fitter(laid, budgets, control, std::move(distinct));
        result.Data = fitter.Run();
        result.Quality = MeasureFit(*result.Data, picture, offset);
    }
    result.Quality.Aligned = budgets.Align != TAlign::None;
    result.Quality.Offset = offset;
    return result;
}

} // namespace

TFitResult FitPicture(const TRgbaPicture& picture, const TFitOptions& options, const TFitControl& control) {
    TFitOptions budgets = options;
    budgets.Colors = std::clamp(budgets.Colors, 1, 256);
    budgets.Tiles = std::clamp(budgets.Tiles, 1, 256);
    Step(control, 0);
    if (budgets.Align != TAlign::Auto) {
        const TMapOffset offset =
            budgets.Align == TAlign::Fixed
                ? TMapOffset{std::clamp(budgets.Offset.X, 0, 7), std::clamp(budgets.Offset.Y, 0, 7)}
                : TMapOffset{};
        TFitResult result = FitAt(picture, budgets, offset, control);
        Step(control, 100);
        return result;
    }
    std::vector<TMapOffset> placements = FewestCellPlacements(picture);
    if (placements.size() > MaxAlignFits) placements.resize(MaxAlignFits);
    // A picture that covers the whole map loses pixels at any other placement: the top-left is
    // always fitted, and another placement wins only when it is lossless where the top-left is
    // not, or clearly better over the whole picture.
    const bool full = picture.Width >= Side && picture.Height >= Side;
    if (full && placements.front() != TMapOffset{}) placements.insert(placements.begin(), TMapOffset{});
    const int count = static_cast<int>(placements.size());
    const int threads = FitJobs::Threads(budgets.Jobs);
    TFitOptions each = budgets;
    each.Jobs = std::max(1, threads / count);
    std::vector<TFitResult> results(count);
    std::mutex progressLock;
    std::vector<int> progress(count, 0);
    int reported = 0;
    FitJobs::For(std::min(threads, count), count, 1, [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            // Progress is the mean of the fits', never going back.
            TFitControl part;
            part.Cancelled = control.Cancelled;
            if (control.Progress)
                part.Progress = [&, i](int percent) {
                    const std::lock_guard lock(progressLock);
                    progress[i] = percent;
                    const int mean = std::accumulate(progress.begin(), progress.end(), 0) / count;
                    if (mean > reported) control.Progress(reported = mean);
                };
            results[i] = FitAt(picture, each, placements[i], part);
        }
    });
    int chosen = 0;
    for (int i = 1; i < count; ++i) {
        const double now = results[chosen].Quality.Psnr, psnr = results[i].Quality.Psnr;
        // Nothing beats a lossless fit.
        if (std::isinf(now)) break;
        const bool wins = full ? std::isinf(psnr) || psnr > now + FullPictureGain : psnr > now;
        if (wins) chosen = i;
    }
    TFitResult best = std::move(results[chosen]);
    Step(control, 100);
    return best;
}
