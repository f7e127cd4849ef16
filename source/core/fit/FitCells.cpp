/*
 * Reduces a laid picture to its distinct 8 x 8 cells and gives each a position for comparing.
 * CollectCells packs map cells into byte keys, merges equal keys and unpacks one copy of each;
 * PlaceCells then learns the space from those copies and their weights and writes their
 * coordinates, so it must run second. Threads write only elements of their own range, and merging
 * stays on the calling thread, which keeps the numbering the same for any thread count.
 */
#include "FitCells.h"

#include "FitJobs.h"

#include <cstring>

namespace {

constexpr int Side = TMode7Data::MapSide;
constexpr int CellsPerRow = TMode7Data::MapCells;
constexpr int CellCount = TMode7Data::CellCount;

// Works on a copy, so the stored Rgb keeps its real colours and only the coordinates see
// ClearPlace.
TCellSpace::TRgbCell Placed(TCellSpace::TRgbCell cell, const std::array<float, 64>& clear) {
    for (int p = 0; p < 64; ++p)
        if (clear[p] > 0)
            for (int ch = 0; ch < 3; ++ch)
                cell[p * 3 + ch] = ClearPlace;
    return cell;
}

} // namespace

TFitCells CollectCells(const TLaid& laid, int threads) {
    // Each map cell's key (red, green, blue and clear mark of each pixel) and a hash of it, made
    // side by side.
    constexpr int KeyBytes = 64 * 4;
    std::vector<std::uint8_t> keys(std::size_t(CellCount) * KeyBytes);
    std::vector<std::uint64_t> hashes(CellCount);
    FitJobs::For(threads, CellCount, 512, [&](int from, int to) {
        for (int c = from; c < to; ++c) {
            std::uint8_t* key = &keys[std::size_t(c) * KeyBytes];
            const int x0 = (c % CellsPerRow) * 8, y0 = (c / CellsPerRow) * 8;
            for (int p = 0; p < 64; ++p) {
                // Pixels run row by row within the cell: p = 10 is row 1, column 2.
                const std::size_t at = std::size_t(y0 + p / 8) * Side + x0 + p % 8;
                std::memcpy(&key[p * 4], &laid.Rgb[at * 3], 3);
                key[p * 4 + 3] = laid.Clear[at];
            }
            std::uint64_t hash = 0xCBF29CE484222325ull;
            for (int k = 0; k < KeyBytes; k += 8) {
                std::uint64_t word;
                std::memcpy(&word, &key[k], 8);
                hash = (hash ^ word) * 0x100000001B3ull;
                // Multiplying carries bits only upwards, and the table slot is taken from the low
                // bits; this shift brings the high bits down to them.
                hash ^= hash >> 31;
            }
            hashes[c] = hash;
        }
    });
    // Equal keys become one distinct cell, in the order of first use: an open table of the first
    // map cell of each distinct key.
    constexpr std::size_t Slots = std::size_t{1} << 15; // twice the cells
    // -1 marks an empty slot. The table never fills, so every probe ends at a match or an empty
    // slot.
    std::vector<int> firstOf(Slots, -1);
    std::vector<int> firstCells;
    TFitCells cells;
    cells.CellOf.resize(CellCount);
    for (int c = 0; c < CellCount; ++c) {
        const std::uint8_t* key = &keys[std::size_t(c) * KeyBytes];
        std::size_t slot = hashes[c] & (Slots - 1);
        for (;;) {
            const int first = firstOf[slot];
            if (first < 0) {
                firstOf[slot] = c;
                cells.CellOf[c] = static_cast<int>(firstCells.size());
                firstCells.push_back(c);
                break;
            }
            // The hash only spares most byte comparisons; the full key decides, so colliding
            // hashes cannot merge different cells.
            if (hashes[first] == hashes[c] &&
                std::memcmp(&keys[std::size_t(first) * KeyBytes], key, KeyBytes) == 0) {
                cells.CellOf[c] = cells.CellOf[first];
                break;
            }
            // The mask wraps the last slot, 32767, round to 0.
            slot = (slot + 1) & (Slots - 1);
        }
    }
    const int count = static_cast<int>(firstCells.size());
    cells.Rgb.resize(count);
    cells.Clear.resize(count);
    cells.Weights.assign(count, 0);
    for (int c = 0; c < CellCount; ++c)
        cells.Weights[cells.CellOf[c]] += 1;
    FitJobs::For(threads, count, AssignChunk, [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const std::uint8_t* key = &keys[std::size_t(firstCells[i]) * KeyBytes];
            for (int p = 0; p < 64; ++p) {
                for (int ch = 0; ch < 3; ++ch)
                    cells.Rgb[i][p * 3 + ch] = key[p * 4 + ch];
                cells.Clear[i][p] = static_cast<float>(key[p * 4 + 3]);
            }
        }
    });
    return cells;
}

void PlaceCells(TFitCells& cells, int threads) {
    // Learned from the unaltered colours, before the threads share Space.
    cells.Space.LearnOrder(cells.Rgb, cells.Weights);
    cells.Coordinates.resize(cells.Rgb.size() * TCellSpace::Dim);
    FitJobs::For(threads, cells.Count(), AssignChunk, [&](int from, int to) {
        for (int i = from; i < to; ++i)
            cells.Space.Transform(Placed(cells.Rgb[i], cells.Clear[i]),
                                  &cells.Coordinates[std::size_t(i) * TCellSpace::Dim]);
    });
}
