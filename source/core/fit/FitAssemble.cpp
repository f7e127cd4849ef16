/*
 * Turns a map of palette indices into a workspace: one pass numbers the colours in use, a second
 * writes those numbers as pixels, and only then are tiles reduced.
 */
#include "FitAssemble.h"

#include <algorithm>
#include <array>

std::unique_ptr<TMode7Data> AssembleFit(const std::vector<std::uint8_t>& indices,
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
        // The search skips the reserved entry, so a used colour equal to it still gets its own
        // number.
        const auto same = std::find(entries.begin() + (reserveClear ? 1 : 0), entries.end(), entry);
        // A new colour gets the old size, the place push_back fills next. Without a reserved
        // entry, indices 5, 2, 5 of two different colours become 0, 1, 0.
        renumbered[index] = static_cast<int>(same - entries.begin());
        if (same == entries.end()) entries.push_back(entry);
    }
    auto data = std::make_unique<TMode7Data>();
    data->Palette.fill(TColorEntry{});
    // At most 256 entries, since each index value adds no more than one.
    std::copy(entries.begin(), entries.end(), data->Palette.begin());
    data->ApplyPalette(data->MapPicture);
    std::uint8_t* map = data->MapPicture.Data();
    for (std::size_t i = 0; i < indices.size(); ++i)
        map[i] = static_cast<std::uint8_t>(renumbered[indices[i]]);
    data->ReduceToTiles();
    return data;
}
