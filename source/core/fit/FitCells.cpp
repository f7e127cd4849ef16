#include "FitCells.h"

#include "FitJobs.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace {

constexpr int Side = TMode7Data::MapSide;
constexpr int CellsPerRow = TMode7Data::MapCells;
constexpr int CellCount = TMode7Data::CellCount;

TCellSpace::TRgbCell Placed(TCellSpace::TRgbCell cell, const std::array<float, 64>& clear) {
    for (int p = 0; p < 64; ++p)
        if (clear[p] > 0)
            for (int ch = 0; ch < 3; ++ch)
                cell[p * 3 + ch] = ClearPlace;
    return cell;
}

} // namespace

TFitCells CollectCells(const TLaid& laid) {
    TFitCells cells;
    std::unordered_map<std::string, int> seen;
    seen.reserve(CellCount * 2);
    // Room for every cell at once: growing by doubling would copy up to 16 MiB of cells.
    cells.Rgb.reserve(CellCount);
    cells.Clear.reserve(CellCount);
    cells.Weights.reserve(CellCount);
    cells.CellOf.resize(CellCount);
    std::string key(64 * 4, '\0');
    for (int c = 0; c < CellCount; ++c) {
        const int x0 = (c % CellsPerRow) * 8, y0 = (c / CellsPerRow) * 8;
        for (int p = 0; p < 64; ++p) {
            const std::size_t at = std::size_t(y0 + p / 8) * Side + x0 + p % 8;
            std::memcpy(&key[p * 4], &laid.Rgb[at * 3], 3);
            key[p * 4 + 3] = static_cast<char>(laid.Clear[at]);
        }
        const auto [place, added] = seen.try_emplace(key, cells.Count());
        if (added) {
            TCellSpace::TRgbCell cell;
            std::array<float, 64> clear{};
            for (int p = 0; p < 64; ++p) {
                for (int ch = 0; ch < 3; ++ch)
                    cell[p * 3 + ch] = static_cast<std::uint8_t>(key[p * 4 + ch]);
                clear[p] = static_cast<float>(key[p * 4 + 3]);
            }
            cells.Rgb.push_back(cell);
            cells.Clear.push_back(clear);
            cells.Weights.push_back(0);
        }
        cells.CellOf[c] = place->second;
        cells.Weights[place->second] += 1;
    }
    return cells;
}

void PlaceCells(TFitCells& cells, int threads) {
    cells.Space.LearnOrder(cells.Rgb, cells.Weights);
    cells.Coordinates.resize(cells.Rgb.size() * TCellSpace::Dim);
    FitJobs::For(threads, cells.Count(), AssignChunk, [&](int from, int to) {
        for (int i = from; i < to; ++i)
            cells.Space.Transform(Placed(cells.Rgb[i], cells.Clear[i]),
                                  &cells.Coordinates[std::size_t(i) * TCellSpace::Dim]);
    });
}
