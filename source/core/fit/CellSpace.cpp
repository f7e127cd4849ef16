#include "CellSpace.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Orthonormal 8-point cosine basis: Basis[u][x].
const std::array<std::array<float, 8>, 8>& Basis() {
    static const auto basis = [] {
        std::array<std::array<float, 8>, 8> b{};
        const double pi = std::acos(-1.0);
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                b[u][x] = static_cast<float>((u == 0 ? std::sqrt(1.0 / 8) : std::sqrt(2.0 / 8)) *
                                             std::cos((2 * x + 1) * u * pi / 16));
        return b;
    }();
    return basis;
}

// Coordinates in natural order: channel, then vertical, then horizontal frequency.
void Natural(const TCellSpace::TRgbCell& cell, float* out) {
    // Opponent colours, each an orthonormal combination of red, green and blue.
    const float a = 1.0f / std::sqrt(3.0f), b = 1.0f / std::sqrt(2.0f), c = 1.0f / std::sqrt(6.0f);
    float planes[3][8][8];
    for (int p = 0; p < 64; ++p) {
        const float r = cell[p * 3], g = cell[p * 3 + 1], bl = cell[p * 3 + 2];
        planes[0][p / 8][p % 8] = a * (r + g + bl);
        planes[1][p / 8][p % 8] = b * (r - bl);
        planes[2][p / 8][p % 8] = c * (r - 2 * g + bl);
    }
    const auto& basis = Basis();
    for (int ch = 0; ch < 3; ++ch) {
        float rows[8][8];
        for (int y = 0; y < 8; ++y)
            for (int v = 0; v < 8; ++v) {
                float sum = 0;
                for (int x = 0; x < 8; ++x)
                    sum += basis[v][x] * planes[ch][y][x];
                rows[y][v] = sum;
            }
        for (int u = 0; u < 8; ++u)
            for (int v = 0; v < 8; ++v) {
                float sum = 0;
                for (int y = 0; y < 8; ++y)
                    sum += basis[u][y] * rows[y][v];
                out[ch * 64 + u * 8 + v] = sum;
            }
    }
}

} // namespace

void TCellSpace::LearnOrder(const std::vector<TRgbCell>& cells, const std::vector<float>& weights) {
    std::array<double, Dim> sum{}, squares{};
    double total = 0;
    float coordinates[Dim];
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Natural(cells[i], coordinates);
        const double w = weights[i];
        total += w;
        for (int d = 0; d < Dim; ++d) {
            sum[d] += w * coordinates[d];
            squares[d] += w * coordinates[d] * coordinates[d];
        }
    }
    std::array<double, Dim> spread{};
    for (int d = 0; d < Dim; ++d)
        spread[d] = total > 0 ? squares[d] - sum[d] * sum[d] / total : 0;
    std::iota(Order_.begin(), Order_.end(), 0);
    std::stable_sort(Order_.begin(), Order_.end(), [&](int x, int y) { return spread[x] > spread[y]; });
}

void TCellSpace::Transform(const TRgbCell& cell, float* out) const {
    float coordinates[Dim];
    Natural(cell, coordinates);
    for (int d = 0; d < Dim; ++d)
        out[d] = coordinates[Order_[d]];
}

TCentreTable::TCentreTable(const float* centres, int count)
    : Rows_(centres), Count_(std::clamp(count, 0, 256)), Stride_((Count_ + 7) / 8 * 8), Order_(Count_),
      Columns_(std::size_t(TCellSpace::Dim) * Stride_, 0.0f) {
    std::iota(Order_.begin(), Order_.end(), 0);
    std::stable_sort(Order_.begin(), Order_.end(), [&](int a, int b) { return Row(a)[0] < Row(b)[0]; });
    Firsts_.resize(Count_);
    for (int k = 0; k < Count_; ++k) {
        Firsts_[k] = Row(Order_[k])[0];
        for (int d = 0; d < TCellSpace::Dim; ++d)
            Columns_[std::size_t(d) * Stride_ + k] = Row(Order_[k])[d];
    }
}

namespace {

constexpr int Dim = TCellSpace::Dim;
constexpr int Head = TCellSpace::Head;
constexpr int Block = 16;

// Adds the squared differences of coordinates from..from+count-1 to the sum of every centre. Each
// centre's terms are added one after another in the order of the coordinates; only the centres go
// side by side, so each sum has the same bits as one centre's sum alone (wider vectors where the
// processor has them; no fused multiply-add, which would round differently).
// Only the centres at sorted places first..last-1 are added to.
__attribute__((target_clones("avx2", "default"))) void AddColumns(const float* x, const TCentreTable& centres,
                                                                  int from, int count, int first, int last,
                                                                  float* sums) {
    for (int d = from; d < from + count; ++d) {
        const float xd = x[d];
        const float* column = centres.Column(d);
        for (int j = first; j < last; ++j) {
            const float diff = xd - column[j];
            sums[j] += diff * diff;
        }
    }
}

// Centre j's distance from its sum up to coordinate from on, in blocks of Block coordinates,
// abandoned once it passes limit. The terms are never negative, so a partial sum is a lower bound.
float FinishDistance(const float* x, const float* c, float sum, int from, float limit) {
    for (int d = from; d < Dim && sum <= limit; d += Block) {
        float block = 0;
        for (int e = 0; e < Block; ++e) {
            const float diff = x[d + e] - c[d + e];
            block += diff * diff;
        }
        sum += block;
    }
    return sum;
}

} // namespace

int NearestCentre(const float* x, const TCentreTable& centres, int hint, float& distance) {
    // Candidates left after which the rest is finished one centre at a time.
    constexpr int FewCandidates = 8;
    const int n = centres.Count();
    if (n <= 0) {
        distance = INFINITY;
        return 0;
    }
    // The hint (usually last round's centre) gives a tight first limit.
    int bestIndex = hint >= 0 && hint < n ? hint : 0;
    float headSum = 0;
    {
        const float* c = centres.Row(bestIndex);
        for (int d = 0; d < Head; ++d) {
            const float diff = x[d] - c[d];
            headSum += diff * diff;
        }
    }
    float best = FinishDistance(x, centres.Row(bestIndex), headSum, Head, INFINITY);
    // A centre whose first coordinate alone is farther than the best so far is farther in all: only
    // the centres within reach of it on the first coordinate are looked at (a little more than
    // that, so that rounding never leaves one out), a run of the sorted places, widened to whole
    // groups of eight.
    const std::vector<float>& firsts = centres.FirstCoordinates();
    const float reach = std::sqrt(best) * 1.001f + 0.001f;
    int first =
        static_cast<int>(std::lower_bound(firsts.begin(), firsts.end(), x[0] - reach) - firsts.begin());
    const int end =
        static_cast<int>(std::upper_bound(firsts.begin(), firsts.end(), x[0] + reach) - firsts.begin());
    first = first / 8 * 8;
    const int last = std::min(centres.Stride(), (end + 7) / 8 * 8);
    // Lower bounds of those centres, from the leading coordinates, then block by block while many
    // are still in the running; sums are kept by sorted place.
    alignas(32) float sums[256] = {};
    AddColumns(x, centres, 0, Head, first, last, sums);
    int reached = Head;
    while (reached < Dim) {
        int candidates = 0;
        for (int k = first; k < end; ++k)
            candidates += sums[k] <= best;
        if (candidates <= FewCandidates) break;
        alignas(32) float block[256] = {};
        AddColumns(x, centres, reached, Block, first, last, block);
        for (int k = first; k < last; ++k)
            sums[k] += block[k];
        reached += Block;
    }
    // The nearest is the least distance and, of equal ones, the lowest centre, whatever the order
    // the centres are looked at in.
    for (int k = first; k < end; ++k) {
        const int j = centres.Centre(k);
        if (sums[k] > best || j == bestIndex) continue;
        const float sum = FinishDistance(x, centres.Row(j), sums[k], reached, best);
        if (sum < best || (sum == best && j < bestIndex)) {
            best = sum;
            bestIndex = j;
        }
    }
    distance = best;
    return bestIndex;
}
