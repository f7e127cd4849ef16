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

int NearestCentre(const float* x, const float* centres, int count, int hint, float& distance) {
    constexpr int Dim = TCellSpace::Dim;
    constexpr int Head = TCellSpace::Head;
    const int n = std::min(count, 256);
    // A lower bound for every centre from the leading coordinates.
    float bound[256];
    for (int j = 0; j < n; ++j) {
        const float* c = centres + std::size_t(j) * Dim;
        float sum = 0;
        for (int d = 0; d < Head; ++d) {
            const float diff = x[d] - c[d];
            sum += diff * diff;
        }
        bound[j] = sum;
    }
    // The full distance of centre j, abandoned once it passes limit.
    const auto full = [&](int j, float limit) {
        const float* c = centres + std::size_t(j) * Dim;
        float sum = bound[j];
        for (int d = Head; d < Dim && sum <= limit; d += 16) {
            float block = 0;
            for (int e = 0; e < 16; ++e) {
                const float diff = x[d + e] - c[d + e];
                block += diff * diff;
            }
            sum += block;
        }
        return sum;
    };
    // The hint (usually last round's centre) makes the first limit tight.
    int bestIndex = hint >= 0 && hint < n ? hint : 0;
    float best = full(bestIndex, INFINITY);
    for (int j = 0; j < n; ++j) {
        if (bound[j] > best || j == bestIndex) continue;
        const float sum = full(j, best);
        if (sum < best || (sum == best && j < bestIndex)) {
            best = sum;
            bestIndex = j;
        }
    }
    distance = best;
    return bestIndex;
}
