#include "PaletteFit.h"

#include "ConsoleColour.h"
#include "FitJobs.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace {

float Distance(const TRgb& a, const TRgb& b) {
    const float r = a[0] - b[0], g = a[1] - b[1], bl = a[2] - b[2];
    return r * r + g * g + bl * bl;
}

struct TBox {
    std::vector<int> Members;
    double Spread = 0; // weighted squared deviation along the widest channel
    int Channel = 0;
};

TBox MakeBox(std::vector<int> members, const std::vector<TRgb>& points, const std::vector<float>& weights) {
    TBox box;
    box.Members = std::move(members);
    double total = 0, sum[3] = {}, squares[3] = {};
    for (int i : box.Members) {
        total += weights[i];
        for (int c = 0; c < 3; ++c) {
            sum[c] += double(weights[i]) * points[i][c];
            squares[c] += double(weights[i]) * points[i][c] * points[i][c];
        }
    }
    for (int c = 0; c < 3; ++c) {
        const double spread = total > 0 ? squares[c] - sum[c] * sum[c] / total : 0;
        if (spread > box.Spread) {
            box.Spread = spread;
            box.Channel = c;
        }
    }
    return box;
}

} // namespace

int NearestColour(const std::vector<TRgb>& colours, const TRgb& point, int first) {
    int best = first;
    float bestDistance = INFINITY;
    for (int i = first; i < static_cast<int>(colours.size()); ++i) {
        const float d = Distance(colours[i], point);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

TColourSearch::TColourSearch(const std::vector<TRgb>& colours, int first) : First_(first) {
    for (int i = first; i < static_cast<int>(colours.size()); ++i)
        ByGreen_.push_back({colours[i], i});
    std::stable_sort(ByGreen_.begin(), ByGreen_.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Colour[1] < b.Colour[1]; });
}

int TColourSearch::Nearest(const TRgb& point) const {
    int best = First_;
    float bestDistance = INFINITY;
    const auto consider = [&](const TEntry& entry) {
        const float d = Distance(entry.Colour, point);
        if (d < bestDistance || (d == bestDistance && entry.Index < best)) {
            bestDistance = d;
            best = entry.Index;
        }
    };
    const auto start =
        std::lower_bound(ByGreen_.begin(), ByGreen_.end(), point[1],
                         [](const TEntry& entry, float green) { return entry.Colour[1] < green; });
    // Outwards in both directions; the green distance alone never exceeds the whole distance, and
    // an equal one may still be a lower index.
    auto up = start;
    auto down = start;
    while (up != ByGreen_.end() || down != ByGreen_.begin()) {
        if (up != ByGreen_.end()) {
            const float g = up->Colour[1] - point[1];
            if (g * g > bestDistance) {
                up = ByGreen_.end();
            } else {
                consider(*up);
                ++up;
            }
        }
        if (down != ByGreen_.begin()) {
            const float g = (down - 1)->Colour[1] - point[1];
            if (g * g > bestDistance) {
                down = ByGreen_.begin();
            } else {
                --down;
                consider(*down);
            }
        }
    }
    return best;
}

TRgb SnapColour(const TRgb& colour) {
    TRgb snapped;
    for (int c = 0; c < 3; ++c)
        snapped[c] = ConsoleColour::Snap(std::clamp(static_cast<int>(std::lround(colour[c])), 0, 255));
    return snapped;
}

namespace {

// Median cut: the points split into at most count boxes, each box's weighted mean a colour.
std::vector<TRgb> MedianCut(const std::vector<TRgb>& points, const std::vector<float>& weights, int count) {
    std::vector<int> all(points.size());
    std::iota(all.begin(), all.end(), 0);
    std::vector<TBox> boxes;
    boxes.push_back(MakeBox(std::move(all), points, weights));
    // Split the box that holds the most error at the weighted median of its widest channel.
    while (static_cast<int>(boxes.size()) < count) {
        auto widest = std::max_element(boxes.begin(), boxes.end(),
                                       [](const TBox& a, const TBox& b) { return a.Spread < b.Spread; });
        if (widest->Spread <= 0 || widest->Members.size() < 2) break;
        TBox box = std::move(*widest);
        boxes.erase(widest);
        const int channel = box.Channel;
        std::stable_sort(box.Members.begin(), box.Members.end(),
                         [&](int a, int b) { return points[a][channel] < points[b][channel]; });
        double total = 0;
        for (int i : box.Members)
            total += weights[i];
        double running = 0;
        std::size_t cut = 1;
        for (; cut < box.Members.size() - 1; ++cut) {
            running += weights[box.Members[cut - 1]];
            if (running >= total / 2) break;
        }
        std::vector<int> low(box.Members.begin(), box.Members.begin() + cut);
        std::vector<int> high(box.Members.begin() + cut, box.Members.end());
        boxes.push_back(MakeBox(std::move(low), points, weights));
        boxes.push_back(MakeBox(std::move(high), points, weights));
    }
    std::vector<TRgb> colours;
    for (const TBox& box : boxes) {
        double total = 0, sum[3] = {};
        for (int i : box.Members) {
            total += weights[i];
            for (int c = 0; c < 3; ++c)
                sum[c] += double(weights[i]) * points[i][c];
        }
        if (total <= 0) continue;
        colours.push_back({float(sum[0] / total), float(sum[1] / total), float(sum[2] / total)});
    }
    return colours;
}

// Lloyd rounds over the points: each colour from first on moves to the mean of the points nearest
// to it; the colours before first stay.
// Points a thread takes at a time.
constexpr int PointChunk = 1024;

void MoveToMeans(const std::vector<TRgb>& points, const std::vector<float>& weights,
                 std::vector<TRgb>& colours, std::size_t first, int threads) {
    std::vector<int> owner(points.size());
    for (int round = 0; round < 8 && colours.size() > first; ++round) {
        std::vector<double> sums(colours.size() * 4, 0.0);
        const TColourSearch search(colours);
        FitJobs::For(threads, static_cast<int>(points.size()), PointChunk, [&](int from, int to) {
            for (int i = from; i < to; ++i)
                owner[i] = search.Nearest(points[i]);
        });
        for (std::size_t i = 0; i < points.size(); ++i) {
            double* s = &sums[owner[i] * 4];
            for (int c = 0; c < 3; ++c)
                s[c] += double(weights[i]) * points[i][c];
            s[3] += weights[i];
        }
        for (std::size_t k = first; k < colours.size(); ++k)
            if (sums[k * 4 + 3] > 0)
                for (int c = 0; c < 3; ++c)
                    colours[k][c] = float(sums[k * 4 + c] / sums[k * 4 + 3]);
    }
}

// k-means++ beside the fixed colours: each next colour is a point drawn from a fixed seed with a
// chance that grows with its weighted squared distance to the colours so far (the heaviest point
// first when there are none). Spreads colours over smooth shading better than a median cut, which
// gives every box the same weight. Stops early when every point is held exactly.
std::vector<TRgb> SpreadByDistance(const std::vector<TRgb>& points, const std::vector<float>& weights,
                                   const std::vector<TRgb>& fixed, int count, int threads) {
    const int n = static_cast<int>(points.size());
    std::vector<TRgb> colours;
    if (n == 0 || count <= 0) return colours;
    std::mt19937_64 random(0x9A1E77E);
    std::vector<float> nearest(n, INFINITY);
    for (int i = 0; i < n; ++i)
        for (const TRgb& colour : fixed)
            nearest[i] = std::min(nearest[i], Distance(points[i], colour));
    const auto draw = [&]() {
        double total = 0;
        for (int i = 0; i < n; ++i)
            total += double(nearest[i]) * weights[i];
        if (!(total > 0)) return -1;
        // An exact draw from 53 random bits, independent of the library's distributions.
        const double target = double(random() >> 11) / double(1ull << 53) * total;
        double running = 0;
        int last = -1;
        for (int i = 0; i < n; ++i) {
            if (nearest[i] > 0 && weights[i] > 0) last = i;
            running += double(nearest[i]) * weights[i];
            if (running > target && last == i) return i;
        }
        return last; // the sum fell short of the target by rounding
    };
    int chosen = fixed.empty()
                     ? static_cast<int>(std::max_element(weights.begin(), weights.end()) - weights.begin())
                     : draw();
    while (chosen >= 0 && static_cast<int>(colours.size()) < count) {
        colours.push_back(points[chosen]);
        FitJobs::For(threads, n, PointChunk, [&](int from, int to) {
            for (int i = from; i < to; ++i)
                nearest[i] = std::min(nearest[i], Distance(points[i], points[chosen]));
        });
        chosen = draw();
    }
    return colours;
}

// The weighted squared error of the points in their nearest colours.
double PointsError(const std::vector<TRgb>& points, const std::vector<float>& weights,
                   const std::vector<TRgb>& colours, int threads) {
    const TColourSearch search(colours);
    return FitJobs::Sum(threads, static_cast<int>(points.size()), PointChunk, [&](int from, int to) {
        double total = 0;
        for (int i = from; i < to; ++i)
            total += double(weights[i]) * Distance(colours[search.Nearest(points[i])], points[i]);
        return total;
    });
}

} // namespace

std::vector<TRgb> ChooseColours(const std::vector<TRgb>& points, const std::vector<float>& weights, int count,
                                int threads) {
    return ChooseColoursBeside(points, weights, {}, count, threads);
}

std::vector<TRgb> ChooseColoursBeside(const std::vector<TRgb>& points, const std::vector<float>& weights,
                                      const std::vector<TRgb>& fixed, int count, int threads) {
    if (count <= 0) return {};
    // Two starts, each moved to the means with the fixed colours in place; the nearer one wins.
    const auto settle = [&](const std::vector<TRgb>& start, int startThreads) {
        std::vector<TRgb> colours = fixed;
        colours.insert(colours.end(), start.begin(), start.end());
        MoveToMeans(points, weights, colours, fixed.size(), startThreads);
        return colours;
    };
    // The median cut splits only the points that no fixed colour holds exactly.
    std::vector<TRgb> apart;
    std::vector<float> apartWeights;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (fixed.empty() || Distance(fixed[NearestColour(fixed, points[i])], points[i]) > 0) {
            apart.push_back(points[i]);
            apartWeights.push_back(weights[i]);
        }
    // The two starts side by side, each on its share of the threads.
    std::vector<TRgb> cut, spread;
    const int each = std::max(1, threads / 2);
    FitJobs::For(std::min(threads, 2), 2, 1, [&](int from, int to) {
        for (int start = from; start < to; ++start)
            if (start == 0)
                cut = settle(MedianCut(apart, apartWeights, count), each);
            else
                spread = settle(SpreadByDistance(points, weights, fixed, count, each), each);
    });
    std::vector<TRgb>& best =
        PointsError(points, weights, spread, threads) < PointsError(points, weights, cut, threads) ? spread
                                                                                                   : cut;
    best.erase(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(fixed.size()));
    return std::move(best);
}
