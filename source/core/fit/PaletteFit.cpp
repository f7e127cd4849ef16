#include "PaletteFit.h"

#include "ConsoleColour.h"

#include <algorithm>
#include <cmath>
#include <numeric>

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

TRgb SnapColour(const TRgb& colour) {
    TRgb snapped;
    for (int c = 0; c < 3; ++c)
        snapped[c] = ConsoleColour::Snap(std::clamp(static_cast<int>(std::lround(colour[c])), 0, 255));
    return snapped;
}

std::vector<TRgb> ChooseColours(const std::vector<TRgb>& points, const std::vector<float>& weights,
                                int count) {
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
    // Lloyd rounds over the points.
    std::vector<int> owner(points.size());
    for (int round = 0; round < 8 && !colours.empty(); ++round) {
        std::vector<double> sums(colours.size() * 4, 0.0);
        for (std::size_t i = 0; i < points.size(); ++i) {
            owner[i] = NearestColour(colours, points[i]);
            double* s = &sums[owner[i] * 4];
            for (int c = 0; c < 3; ++c)
                s[c] += double(weights[i]) * points[i][c];
            s[3] += weights[i];
        }
        for (std::size_t k = 0; k < colours.size(); ++k)
            if (sums[k * 4 + 3] > 0)
                for (int c = 0; c < 3; ++c)
                    colours[k][c] = float(sums[k * 4 + c] / sums[k * 4 + 3]);
    }
    return colours;
}
