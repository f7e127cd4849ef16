#include "PaletteFit.h"

#include "ConsoleColour.h"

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
    const auto start = std::lower_bound(ByGreen_.begin(), ByGreen_.end(), point[1],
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
void MoveToMeans(const std::vector<TRgb>& points, const std::vector<float>& weights, std::vector<TRgb>& colours,
                 std::size_t first) {
    std::vector<int> owner(points.size());
    for (int round = 0; round < 8 && colours.size() > first; ++round) {
        std::vector<double> sums(colours.size() * 4, 0.0);
        const TColourSearch search(colours);
        for (std::size_t i = 0; i < points.size(); ++i) {
            owner[i] = search.Nearest(points[i]);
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

// k-means++: the heaviest point first, then each next colour drawn from a fixed seed with a
// chance that grows with the weighted squared distance to the colours so far. Spreads colours
// over smooth shading better than a median cut, which gives every box the same weight.
std::vector<TRgb> SpreadByDistance(const std::vector<TRgb>& points, const std::vector<float>& weights, int count) {
    const int n = static_cast<int>(points.size());
    std::vector<TRgb> colours;
    if (n == 0) return colours;
    std::mt19937_64 random(0x9A1E77E);
    std::vector<float> nearest(n, INFINITY);
    int chosen = static_cast<int>(std::max_element(weights.begin(), weights.end()) - weights.begin());
    for (int k = 0; k < count; ++k) {
        colours.push_back(points[chosen]);
        double total = 0;
        for (int i = 0; i < n; ++i) {
            nearest[i] = std::min(nearest[i], Distance(points[i], points[chosen]));
            total += double(nearest[i]) * weights[i];
        }
        if (total <= 0) break;
        const double target = double(random() >> 11) / double(1ull << 53) * total;
        double running = 0;
        chosen = n - 1;
        for (int i = 0; i < n; ++i) {
            running += double(nearest[i]) * weights[i];
            if (running > target && nearest[i] > 0) {
                chosen = i;
                break;
            }
        }
    }
    return colours;
}

// The weighted squared error of the points in their nearest colours.
double PointsError(const std::vector<TRgb>& points, const std::vector<float>& weights,
                   const std::vector<TRgb>& colours) {
    const TColourSearch search(colours);
    double total = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
        total += double(weights[i]) * Distance(colours[search.Nearest(points[i])], points[i]);
    return total;
}

} // namespace

std::vector<TRgb> ChooseColours(const std::vector<TRgb>& points, const std::vector<float>& weights,
                                int count) {
    std::vector<TRgb> colours = MedianCut(points, weights, count);
    MoveToMeans(points, weights, colours, 0);
    std::vector<TRgb> spread = SpreadByDistance(points, weights, count);
    MoveToMeans(points, weights, spread, 0);
    return PointsError(points, weights, spread) < PointsError(points, weights, colours) ? spread : colours;
}

std::vector<TRgb> ChooseColoursBeside(const std::vector<TRgb>& points, const std::vector<float>& weights,
                                      const std::vector<TRgb>& fixed, int count) {
    std::vector<TRgb> apart;
    std::vector<float> apartWeights;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (fixed.empty() || Distance(fixed[NearestColour(fixed, points[i])], points[i]) > 0) {
            apart.push_back(points[i]);
            apartWeights.push_back(weights[i]);
        }
    if (apart.empty() || count <= 0) return {};
    std::vector<TRgb> colours = fixed;
    for (const TRgb& colour : MedianCut(apart, apartWeights, count))
        colours.push_back(colour);
    MoveToMeans(points, weights, colours, fixed.size());
    colours.erase(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(fixed.size()));
    return colours;
}
