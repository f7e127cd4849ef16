#include "FitFinish.h"

#include "ConsoleColour.h"
#include "FitJobs.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>

TEntrySearch::TEntrySearch(const std::vector<TRgb>& palette, int first) : Palette_(palette) {
    for (int k = first; k < static_cast<int>(palette.size()); ++k)
        ByGreen_.push_back(k);
    std::stable_sort(ByGreen_.begin(), ByGreen_.end(),
                     [&](int a, int b) { return palette[a][1] < palette[b][1]; });
    for (int k : ByGreen_)
        Greens_.push_back(std::int64_t(palette[k][1]));
    for (const int ch : {0, 2}) {
        std::vector<std::int64_t>& values = ch == 0 ? Reds_ : Blues_;
        for (int k = first; k < static_cast<int>(palette.size()); ++k)
            values.push_back(std::int64_t(palette[k][ch]));
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
    }
}

int TEntrySearch::Best(std::int64_t weight, const std::int64_t* sums) const {
    // Each channel's term is a parabola in its value. Entries are looked at outwards in the order
    // of their green from the best green; each side stops once green's term alone, with the least
    // red and blue terms any entry has, is past the best so far.
    const auto term = [&](std::int64_t v, int ch) { return weight * v * v - 2 * sums[ch] * v; };
    const auto least = [&](const std::vector<std::int64_t>& values, int ch) {
        std::int64_t low = std::numeric_limits<std::int64_t>::max();
        for (std::int64_t v : values)
            low = std::min(low, term(v, ch));
        return low;
    };
    const int count = static_cast<int>(ByGreen_.size());
    if (count == 0) return -1;
    const std::int64_t others = least(Reds_, 0) + least(Blues_, 2);
    int best = -1;
    std::int64_t bestCost = 0;
    const auto consider = [&](int place) {
        const int k = ByGreen_[place];
        std::int64_t cost = 0;
        for (int ch = 0; ch < 3; ++ch)
            cost += term(std::int64_t(Palette_[k][ch]), ch);
        if (best < 0 || cost < bestCost || (cost == bestCost && k < best)) bestCost = cost, best = k;
    };
    // The first place whose green is at least the mean green sums[1] / weight.
    int up = static_cast<int>(std::partition_point(Greens_.begin(), Greens_.end(),
                                                   [&](std::int64_t v) { return v * weight < sums[1]; }) -
                              Greens_.begin());
    int down = up - 1;
    while (up < count || down >= 0) {
        if (up < count) {
            if (best >= 0 && term(Greens_[up], 1) + others > bestCost)
                up = count;
            else
                consider(up++);
        }
        if (down >= 0) {
            if (best >= 0 && term(Greens_[down], 1) + others > bestCost)
                down = -1;
            else
                consider(down--);
        }
    }
    return best;
}

namespace {

// A pixel clear on one side and opaque on the other costs more than any colour error of a whole
// cell (64 x 3 x 255 x 255), so that clear pixels meet the clear entry whenever a tile allows it.
constexpr std::int64_t ClearMismatch = std::int64_t{1} << 24;
constexpr int Chunk = 256;
constexpr std::int64_t Far = std::numeric_limits<std::int64_t>::max();

// A tile as compared: its pixels as shown, its clear pixels, and its channel sums over the four
// 4 x 4 quarters, which bound the distance from below.
struct TShownTile {
    std::array<std::int16_t, 192> Rgb;
    std::uint64_t Clear = 0;
    std::array<std::int32_t, 12> Quarters{};
    bool Live = false;
};

std::array<std::int32_t, 12> QuarterSums(const std::uint8_t* rgb) {
    std::array<std::int32_t, 12> sums{};
    for (int p = 0; p < 64; ++p) {
        const int q = (p / 32) * 2 + (p % 8) / 4;
        for (int ch = 0; ch < 3; ++ch)
            sums[q * 3 + ch] += rgb[p * 3 + ch];
    }
    return sums;
}

// The squared differences of a cell's quarter sums from every tile's, summed: the tiles' sums are
// stored sum by sum, so that the tiles go side by side (exact in 32 bits: twelve squares of at most
// 16 x 255 each).
__attribute__((target_clones("avx2", "default"))) void
QuarterBounds(const std::int32_t* columns, int stride, const std::int32_t* cell, std::int32_t* out) {
    for (int j = 0; j < stride; ++j)
        out[j] = 0;
    for (int k = 0; k < 12; ++k) {
        const std::int32_t c = cell[k];
        const std::int32_t* column = columns + std::size_t(k) * stride;
        for (int j = 0; j < stride; ++j) {
            const std::int32_t d = column[j] - c;
            out[j] += d * d;
        }
    }
}

class TFinisher {
  public:
    TFinisher(const TFinishCells& cells, TFinishState& state, const TFinishBudgets& budgets)
        : Cells_(cells), State_(state), ClearEntry_(budgets.ClearEntry), Dithered_(budgets.Dithered),
          Threads_(budgets.Threads) {
        const int tileBudget = budgets.Tiles, colourBudget = budgets.Colours;
        for (const TRgb& colour : budgets.Fixed)
            Fixed_.push_back(KeyOf(colour));
        std::sort(Fixed_.begin(), Fixed_.end());
        const int n = static_cast<int>(cells.Rgb.size());
        Slots_ = std::min(tileBudget, n);
        ColourBudget_ = colourBudget;
        CellQuarters_.resize(n);
        for (int i = 0; i < n; ++i)
            CellQuarters_[i] = QuarterSums(cells.Rgb[i].data());
        State_.Tiles.resize(std::max<std::size_t>(State_.Tiles.size(), Slots_));
        Error_.assign(n, 0);
        State_.Owner.resize(n, 0);
        for (int& owner : State_.Owner)
            owner = std::clamp(owner, 0, static_cast<int>(State_.Tiles.size()) - 1);
        Shown_.resize(State_.Tiles.size());
        Stride_ = static_cast<int>((Shown_.size() + 7) / 8 * 8);
        QuarterColumns_.assign(std::size_t(Stride_) * 12, 0);
        for (std::uint64_t clear : cells.Clear)
            AnyClearCell_ = AnyClearCell_ || clear != 0;
        for (std::size_t t = 0; t < State_.Tiles.size(); ++t)
            Show(static_cast<int>(t));
        // Tiles past the budget (none when the fit kept it) are never used.
        for (std::size_t t = Slots_; t < Shown_.size(); ++t)
            Shown_[t].Live = false;
    }

    void Run() {
        for (int t = 0; t < Slots_; ++t)
            Shown_[t].Live = true;
        Assign();
        // Each change below lowers the total error, so the rounds end; a few suffice in practice.
        constexpr int MaxRounds = 8;
        for (int round = 0; round < MaxRounds; ++round) {
            const bool refitted = Refit();
            const bool tiles = FillTiles();
            const bool colours = FillColours();
            if (!refitted && !tiles && !colours) break;
        }
    }

  private:
    // The shown form of tile t from its indices.
    void Show(int t) {
        TShownTile& shown = Shown_[t];
        const auto& tile = State_.Tiles[t];
        std::array<std::uint8_t, 192> rgb{};
        shown.Clear = 0;
        for (int p = 0; p < 64; ++p) {
            const TRgb& colour = State_.Palette[tile[p]];
            const bool clear = ClearEntry_ && tile[p] == 0;
            if (clear) shown.Clear |= std::uint64_t{1} << p;
            for (int ch = 0; ch < 3; ++ch) {
                rgb[p * 3 + ch] = clear ? 0 : static_cast<std::uint8_t>(colour[ch]);
                shown.Rgb[p * 3 + ch] = rgb[p * 3 + ch];
            }
        }
        shown.Quarters = QuarterSums(rgb.data());
        for (int k = 0; k < 12; ++k)
            QuarterColumns_[std::size_t(k) * Stride_ + t] = shown.Quarters[k];
    }

    // The cell's error on tile t, or some value above limit once it is sure to pass it.
    std::int64_t Distance(int cell, int t, std::int64_t limit) const {
        const TShownTile& tile = Shown_[t];
        const std::uint64_t apart = tile.Clear ^ Cells_.Clear[cell];
        std::int64_t sum = apart ? std::popcount(apart) * ClearMismatch : 0;
        const std::uint8_t* want = Cells_.Rgb[cell].data();
        for (int row = 0; row < 8 && sum <= limit; ++row) {
            std::int32_t part = 0;
            for (int k = row * 24; k < row * 24 + 24; ++k) {
                const int d = tile.Rgb[k] - want[k];
                part += d * d;
            }
            sum += part;
        }
        return sum;
    }

    // The nearest live tile of the cell, the lowest of equally near ones, starting from hint.
    int Nearest(int cell, int hint, std::int64_t& distance) const {
        int best = hint >= 0 && Shown_[hint].Live ? hint : -1;
        std::int64_t bestDistance = best >= 0 ? Distance(cell, best, Far) : Far;
        // A lower bound of each tile's Distance times 16, from the quarters' sums (Cauchy-Schwarz),
        // worked out for all tiles side by side before they are looked at in turn.
        constexpr int Room = 256;
        alignas(32) std::int32_t room[Room];
        std::vector<std::int32_t> more;
        std::int32_t* bounds = room;
        if (Stride_ > Room) {
            more.resize(Stride_);
            bounds = more.data();
        }
        QuarterBounds(QuarterColumns_.data(), Stride_, CellQuarters_[cell].data(), bounds);
        for (int t = 0; t < static_cast<int>(Shown_.size()); ++t) {
            // Most tiles are ruled out here, before their own record is read; the clear pixels
            // only add to the bound.
            if (best >= 0 && bounds[t] > bestDistance * 16) continue;
            if (!Shown_[t].Live || t == best) continue;
            if (best >= 0 && (AnyClearCell_ || Shown_[t].Clear) &&
                bounds[t] + std::popcount(Shown_[t].Clear ^ Cells_.Clear[cell]) * ClearMismatch * 16 >
                    bestDistance * 16)
                continue;
            const std::int64_t d = Distance(cell, t, bestDistance);
            if (d < bestDistance || (d == bestDistance && t < best)) {
                bestDistance = d;
                best = t;
            }
        }
        distance = bestDistance;
        return best;
    }

    void Assign() {
        const int n = static_cast<int>(Error_.size());
        FitJobs::For(Threads_, n, Chunk, [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                std::int64_t distance = 0;
                State_.Owner[i] = Nearest(i, State_.Owner[i], distance);
                Error_[i] = distance;
            }
        });
        for (auto& tile : Shown_)
            tile.Live = false;
        for (int owner : State_.Owner)
            Shown_[owner].Live = true;
    }

    // A tile that shows the cell as closely as the palette can: each pixel its nearest colour.
    std::array<std::uint8_t, 64> OwnTile(int cell, const TColourSearch& search) const {
        std::array<std::uint8_t, 64> tile{};
        const auto& rgb = Cells_.Rgb[cell];
        for (int p = 0; p < 64; ++p) {
            if (ClearEntry_ && (Cells_.Clear[cell] >> p & 1)) continue;
            tile[p] = static_cast<std::uint8_t>(
                search.Nearest({float(rgb[p * 3]), float(rgb[p * 3 + 1]), float(rgb[p * 3 + 2])}));
        }
        return tile;
    }

    // Free slots to the cells that gain most from a tile of their own; whether any was given.
    bool FillTiles() {
        std::vector<int> free;
        for (int t = 0; t < Slots_; ++t)
            if (!Shown_[t].Live) free.push_back(t);
        // Without an opaque colour there is nothing to make a tile of.
        if (free.empty() || State_.Palette.size() <= (ClearEntry_ ? 1u : 0u)) return false;
        const int n = static_cast<int>(Error_.size());
        const TColourSearch search(State_.Palette, ClearEntry_ ? 1 : 0);
        std::vector<std::int64_t> gain(n, 0);
        FitJobs::For(Threads_, n, Chunk, [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                if (Error_[i] == 0) continue;
                const auto tile = OwnTile(i, search);
                TShownTile shown;
                std::int64_t own = std::popcount(Cells_.Clear[i] ^ ClearMaskOf(tile)) * ClearMismatch;
                for (int p = 0; p < 64; ++p)
                    for (int ch = 0; ch < 3; ++ch) {
                        const bool clear = ClearEntry_ && tile[p] == 0;
                        const int d =
                            (clear ? 0 : int(State_.Palette[tile[p]][ch])) - Cells_.Rgb[i][p * 3 + ch];
                        own += d * d;
                    }
                gain[i] = own < Error_[i] ? (Error_[i] - own) * Cells_.Weights[i] : 0;
            }
        });
        std::vector<int> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return gain[a] > gain[b]; });
        bool given = false;
        std::size_t next = 0;
        for (int i : order) {
            if (next == free.size() || gain[i] <= 0) break;
            const auto tile = OwnTile(i, search);
            // Two cells that would make the same tile share one.
            const bool taken = std::any_of(free.begin(), free.begin() + next,
                                           [&](int t) { return State_.Tiles[t] == tile; });
            if (taken) continue;
            const int t = free[next++];
            State_.Tiles[t] = tile;
            Show(t);
            Shown_[t].Live = true;
            State_.Owner[i] = t;
            given = true;
        }
        if (given) Assign();
        return given;
    }

    std::uint64_t ClearMaskOf(const std::array<std::uint8_t, 64>& tile) const {
        std::uint64_t mask = 0;
        if (ClearEntry_)
            for (int p = 0; p < 64; ++p)
                if (tile[p] == 0) mask |= std::uint64_t{1} << p;
        return mask;
    }

    static std::uint32_t KeyOf(const TRgb& colour) {
        return std::uint32_t(colour[0]) | std::uint32_t(colour[1]) << 8 | std::uint32_t(colour[2]) << 16;
    }

    // The palette cut to the colours the live tiles show, equal ones as one, in their order; the
    // clear entry stays first.
    void CompactPalette() {
        const int first = ClearEntry_ ? 1 : 0;
        std::vector<int> remap(State_.Palette.size(), -1);
        std::vector<TRgb> kept(State_.Palette.begin(), State_.Palette.begin() + first);
        for (int f = 0; f < first; ++f)
            remap[f] = f;
        for (std::size_t t = 0; t < Shown_.size(); ++t) {
            if (!Shown_[t].Live) continue;
            for (std::uint8_t& index : State_.Tiles[t]) {
                if (remap[index] < 0) {
                    const TRgb& colour = State_.Palette[index];
                    const auto same = std::find(kept.begin() + first, kept.end(), colour);
                    remap[index] = static_cast<int>(same - kept.begin());
                    if (same == kept.end()) kept.push_back(colour);
                }
                index = static_cast<std::uint8_t>(remap[index]);
            }
        }
        for (std::size_t t = 0; t < Shown_.size(); ++t)
            if (!Shown_[t].Live)
                State_.Tiles[t].fill(
                    static_cast<std::uint8_t>(first < static_cast<int>(kept.size()) ? first : 0));
        State_.Palette = std::move(kept);
    }

    // The console level whose shown value v makes weight * v^2 - 2 * sum * v least: the level
    // nearest the mean sum / weight.
    static int BestShown(std::int64_t sum, std::int64_t weight) {
        int best = 0;
        std::int64_t bestCost = Far;
        for (int level = 0; level < 32; ++level) {
            const std::int64_t v = ConsoleColour::Shown(level);
            const std::int64_t cost = weight * v * v - 2 * sum * v;
            if (cost < bestCost) bestCost = cost, best = static_cast<int>(v);
        }
        return best;
    }

    // The weighted channel sums of each tile's cells, pixel by pixel, and the tiles' weights; tiles
    // side by side on the threads (sums of integers, the same in any order).
    void TileSums(std::vector<std::int64_t>& sums, std::vector<std::int64_t>& weights) const {
        const int tiles = static_cast<int>(Shown_.size());
        sums.assign(std::size_t(tiles) * 192, 0);
        weights.assign(tiles, 0);
        std::vector<int> from, members;
        FitJobs::Group(State_.Owner, tiles, from, members);
        FitJobs::For(Threads_, tiles, 4, [&](int first, int last) {
            for (int t = first; t < last; ++t) {
                std::int64_t* s = &sums[std::size_t(t) * 192];
                for (int m = from[t]; m < from[t + 1]; ++m) {
                    const int i = members[m];
                    const std::int64_t w = Cells_.Weights[i];
                    weights[t] += w;
                    for (int k = 0; k < 192; ++k)
                        s[k] += w * Cells_.Rgb[i][k];
                }
            }
        });
    }

    std::int64_t TotalError() const {
        std::int64_t total = 0;
        for (std::size_t i = 0; i < Error_.size(); ++i)
            total += Error_[i] * Cells_.Weights[i];
        return total;
    }

    // One round of refits, each exact for the other's choice: every opaque entry to the console
    // colour nearest the mean of the pixels it shows, then every opaque tile pixel to the entry
    // that serves its cells best, then every cell to its nearest tile. Kept only when the error
    // falls; whether it was.
    bool Refit() {
        const int first = ClearEntry_ ? 1 : 0;
        const int entries = static_cast<int>(State_.Palette.size());
        if (entries <= first) return false;
        const std::int64_t before = TotalError();
        const TFinishState kept = State_;
        const std::vector<std::int64_t> keptError = Error_;
        std::vector<std::int64_t> sums, weights;
        TileSums(sums, weights);
        const int tiles = static_cast<int>(Shown_.size());
        std::vector<std::int64_t> colourSums(std::size_t(entries) * 4, 0);
        for (int t = 0; t < tiles; ++t) {
            if (!Shown_[t].Live) continue;
            for (int p = 0; p < 64; ++p) {
                const int index = State_.Tiles[t][p];
                if (index < first) continue;
                for (int ch = 0; ch < 3; ++ch)
                    colourSums[index * 4 + ch] += sums[std::size_t(t) * 192 + p * 3 + ch];
                colourSums[index * 4 + 3] += weights[t];
            }
        }
        for (int k = first; k < entries; ++k)
            if (colourSums[k * 4 + 3] > 0 &&
                !std::binary_search(Fixed_.begin(), Fixed_.end(), KeyOf(State_.Palette[k])))
                for (int ch = 0; ch < 3; ++ch)
                    State_.Palette[k][ch] = float(BestShown(colourSums[k * 4 + ch], colourSums[k * 4 + 3]));
        // A dithered tile keeps its pattern: only its colours move.
        const TEntrySearch search(State_.Palette, first);
        FitJobs::For(Dithered_ ? 1 : Threads_, Dithered_ ? 0 : tiles, 8, [&](int from, int to) {
            for (int t = from; t < to; ++t) {
                if (!Shown_[t].Live || weights[t] == 0) continue;
                for (int p = 0; p < 64; ++p) {
                    if (State_.Tiles[t][p] < first) continue;
                    State_.Tiles[t][p] = static_cast<std::uint8_t>(
                        search.Best(weights[t], &sums[std::size_t(t) * 192 + p * 3]));
                }
            }
        });
        for (int t = 0; t < tiles; ++t)
            Show(t);
        Assign();
        if (TotalError() < before) return true;
        State_ = kept;
        Error_ = keptError;
        for (int t = 0; t < tiles; ++t)
            Show(t);
        for (auto& tile : Shown_)
            tile.Live = false;
        for (int owner : State_.Owner)
            Shown_[owner].Live = true;
        return false;
    }

    // Entries left in the colour budget to the tile pixels that gain most from a colour of their
    // own, one pixel a tile each round; whether any was given.
    bool FillColours() {
        CompactPalette();
        const int room = ColourBudget_ - static_cast<int>(State_.Palette.size());
        if (room <= 0) return false;
        const int tiles = static_cast<int>(Shown_.size());
        std::vector<std::int64_t> sums, weights;
        TileSums(sums, weights);
        std::vector<std::uint32_t> inPalette;
        for (const TRgb& colour : State_.Palette)
            inPalette.push_back(KeyOf(colour));
        std::sort(inPalette.begin(), inPalette.end());
        struct TChange {
            std::int64_t Gain = 0;
            int Tile = -1, Pixel = 0;
            TRgb Colour{};
        };
        std::vector<TChange> best(tiles);
        FitJobs::For(Threads_, tiles, 8, [&](int from, int to) {
            for (int t = from; t < to; ++t) {
                if (!Shown_[t].Live || weights[t] == 0) continue;
                const std::int64_t w = weights[t];
                for (int p = 0; p < 64; ++p) {
                    if (Shown_[t].Clear >> p & 1) continue;
                    const std::int64_t* s = &sums[std::size_t(t) * 192 + p * 3];
                    TRgb colour;
                    std::int64_t gain = 0;
                    for (int ch = 0; ch < 3; ++ch) {
                        const int v = BestShown(s[ch], w);
                        const std::int64_t now = Shown_[t].Rgb[p * 3 + ch];
                        colour[ch] = float(v);
                        gain += w * (now * now - std::int64_t(v) * v) - 2 * s[ch] * (now - v);
                    }
                    if (gain <= best[t].Gain) continue;
                    if (std::binary_search(inPalette.begin(), inPalette.end(), KeyOf(colour))) continue;
                    best[t] = {gain, t, p, colour};
                }
            }
        });
        std::stable_sort(best.begin(), best.end(),
                         [](const TChange& a, const TChange& b) { return a.Gain > b.Gain; });
        bool given = false;
        int added = 0;
        for (const TChange& change : best) {
            if (added == room || change.Gain <= 0) break;
            const std::uint32_t key = KeyOf(change.Colour);
            if (std::find_if(State_.Palette.end() - added, State_.Palette.end(),
                             [&](const TRgb& c) { return KeyOf(c) == key; }) != State_.Palette.end())
                continue;
            State_.Palette.push_back(change.Colour);
            State_.Tiles[change.Tile][change.Pixel] = static_cast<std::uint8_t>(State_.Palette.size() - 1);
            Show(change.Tile);
            ++added;
            given = true;
        }
        if (given) Assign();
        return given;
    }

    const TFinishCells& Cells_;
    TFinishState& State_;
    bool ClearEntry_;
    bool Dithered_;
    int Threads_;
    std::vector<std::uint32_t> Fixed_; // colours that never move, as KeyOf
    int Slots_ = 0;
    int ColourBudget_ = 0;
    std::vector<std::array<std::int32_t, 12>> CellQuarters_;
    // The live and free tiles' quarter sums, sum k of tile t at k * Stride_ + t.
    int Stride_ = 0;
    std::vector<std::int32_t> QuarterColumns_;
    bool AnyClearCell_ = false;
    std::vector<TShownTile> Shown_;
    std::vector<std::int64_t> Error_;
};

} // namespace

void FinishFit(const TFinishCells& cells, TFinishState& state, const TFinishBudgets& budgets) {
    if (cells.Rgb.empty() || state.Tiles.empty() || state.Palette.empty()) return;
    TFinisher(cells, state, budgets).Run();
}
