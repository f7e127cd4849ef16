/*
 * Counts, finds and rearranges the tiles of the bank. The operations that keep the map's look
 * build a new tilemap and a new bank beside the old ones and hand both to Commit, which records
 * the differences, stores the result and marks the edit as leaving the picture alone. ReplaceTile
 * is the exception: it goes through SetCells, because its cells must be redrawn. TileUses and
 * FirstFreeSlot read the current workspace, so their answers hold only until the next change.
 */
#include "TileBank.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int Slots = TMode7Data::TileSlots;
constexpr std::size_t TileBytes = TMode7Data::TileBytes;
using TTilemap = decltype(TMode7Data::Tilemap);
using TTiles = decltype(TMode7Data::Tiles);

bool IsSlot(int tile) {
    return tile >= 0 && tile < Slots;
}

// Does no range check; callers pass a slot number from 0 to Slots - 1.
const std::uint8_t* TileAt(const TTiles& tiles, int tile) {
    return tiles.data() + static_cast<std::size_t>(tile) * TileBytes;
}

// Makes the workspace hold tilemap and tiles, recording every byte that differs; the picture is
// left alone because the callers keep what each cell draws.
TEdit Commit(TMode7Data& data, const TTilemap& tilemap, const TTiles& tiles, std::string name) {
    // The old values are read from data, so both comparisons must finish before the assignments
    // below.
    TEdit edit;
    for (std::size_t cell = 0; cell < tilemap.size(); ++cell)
        if (tilemap[cell] != data.Tilemap[cell])
            edit.Cells.push_back({static_cast<std::uint16_t>(cell), data.Tilemap[cell], tilemap[cell]});
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i] != data.Tiles[i])
            edit.TilePixels.push_back({static_cast<std::uint8_t>(i / TileBytes),
                                       static_cast<std::uint8_t>(i % TileBytes), data.Tiles[i], tiles[i]});
    // With no difference the edit goes back unnamed and data is not written.
    if (edit.Empty()) return edit;
    data.Tilemap = tilemap;
    // MergeIdenticalTiles passes data.Tiles itself as tiles; no byte differs then and the
    // assignment changes nothing.
    data.Tiles = tiles;
    edit.Name = std::move(name);
    // Commit does not check this. A caller whose cells would draw something else must not come
    // through here, or the picture would no longer match the map.
    edit.KeepsPicture = true;
    return edit;
}

std::string Plural(int n, const char* one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

} // namespace

std::array<std::int32_t, TMode7Data::TileSlots> TileUses(const TMode7Data& data) {
    std::array<std::int32_t, Slots> uses{};
    for (const std::uint8_t tile : data.Tilemap)
        ++uses[tile];
    return uses;
}

int FirstFreeSlot(const TMode7Data& data) {
    const auto uses = TileUses(data);
    static constexpr std::array<std::uint8_t, TileBytes> Clear{};
    int unused = -1;
    // A clear unused slot ends the search at once, while the first unused one with pixels is only
    // remembered. If slot 3 is unused but drawn on and slot 9 is unused and clear, the answer is
    // 9.
    for (int slot = 0; slot < Slots; ++slot) {
        if (uses[static_cast<std::size_t>(slot)] != 0) continue;
        if (std::memcmp(TileAt(data.Tiles, slot), Clear.data(), TileBytes) == 0) return slot;
        if (unused < 0) unused = slot;
    }
    return unused;
}

TEdit SwapTiles(TMode7Data& data, int a, int b) {
    if (!IsSlot(a) || !IsSlot(b) || a == b) return {};
    TTilemap tilemap = data.Tilemap;
    // One pass with an else, so that a cell just changed from a to b is not changed back.
    for (std::uint8_t& tile : tilemap)
        if (tile == a)
            tile = static_cast<std::uint8_t>(b);
        else if (tile == b)
            tile = static_cast<std::uint8_t>(a);
    TTiles tiles = data.Tiles;
    // Exchanges the pixels to match the renumbered cells. For tiles 3 and 7, bytes 192 to 255
    // change places with bytes 448 to 511.
    std::swap_ranges(tiles.begin() + a * static_cast<std::ptrdiff_t>(TileBytes),
                     tiles.begin() + (a + 1) * static_cast<std::ptrdiff_t>(TileBytes),
                     tiles.begin() + b * static_cast<std::ptrdiff_t>(TileBytes));
    return Commit(data, tilemap, tiles, "Swap tiles " + std::to_string(a) + " and " + std::to_string(b));
}

namespace {

// tile copied into slot, and the cell (when one is given) renumbered to it.
TEdit CopyTileTo(TMode7Data& data, int tile, int slot, int cell, std::string name) {
    // Slot must be one that no cell uses; otherwise cells showing it would change their look while
    // Commit leaves the picture alone. A cell of -1 means no cell is renumbered.
    TTiles tiles = data.Tiles;
    std::memcpy(tiles.data() + static_cast<std::size_t>(slot) * TileBytes, TileAt(data.Tiles, tile),
                TileBytes);
    TTilemap tilemap = data.Tilemap;
    if (cell >= 0) tilemap[static_cast<std::size_t>(cell)] = static_cast<std::uint8_t>(slot);
    return Commit(data, tilemap, tiles, std::move(name));
}

} // namespace

TEdit DuplicateTile(TMode7Data& data, int tile) {
    if (!IsSlot(tile)) return {};
    // This can be tile itself, when tile is the first unused slot and no unused slot is clear. The
    // copy then changes nothing and the edit is empty.
    const int slot = FirstFreeSlot(data);
    if (slot < 0) return {};
    return CopyTileTo(data, tile, slot, -1,
                      "Duplicate tile " + std::to_string(tile) + " as tile " + std::to_string(slot));
}

TEdit MakeCellUnique(TMode7Data& data, int column, int row) {
    if (!CellInMap(column, row)) return {};
    // Cell number row by row: column 4, row 6 is 6 * 128 + 4 = 772.
    const int cell = row * TMode7Data::MapCells + column;
    const int tile = data.Tilemap[static_cast<std::size_t>(cell)];
    // The cell itself counts as one use, so a count of 1 means that no other cell shares the tile.
    if (TileUses(data)[static_cast<std::size_t>(tile)] <= 1) return {};
    const int slot = FirstFreeSlot(data);
    if (slot < 0) return {};
    return CopyTileTo(data, tile, slot, cell,
                      "Make cell " + std::to_string(column) + ", " + std::to_string(row) +
                          " unique as tile " + std::to_string(slot));
}

TEdit RemoveUnusedTiles(TMode7Data& data) {
    std::array<int, Slots> newNumber;
    newNumber.fill(-1);
    int used = 0;
    // Numbers are given in the order the cells first name a tile. A map that begins 5, 5, 2 sends
    // tile 5 to slot 0 and tile 2 to slot 1; unused tiles keep -1.
    for (const std::uint8_t tile : data.Tilemap)
        if (newNumber[tile] < 0) newNumber[tile] = used++;
    // Unused slots at the end of the bank that are already clear are not counted as removed.
    int clearTail = 0;
    static constexpr std::array<std::uint8_t, TileBytes> Zero{};
    // Stops at the first slot from the end that is used or holds pixels, so a clear slot further
    // down still counts as removed.
    for (int slot = Slots - 1; slot >= 0 && newNumber[static_cast<std::size_t>(slot)] < 0; --slot) {
        if (std::memcmp(TileAt(data.Tiles, slot), Zero.data(), TileBytes) != 0) break;
        ++clearTail;
    }
    // With 200 used tiles and 19 clear slots at the end, 256 - 200 - 19 = 37 are removed.
    const int removed = Slots - used - clearTail;

    TTilemap tilemap;
    // Every tile named in the map got a number in the first loop, so no -1 reaches the cast.
    for (std::size_t cell = 0; cell < tilemap.size(); ++cell)
        tilemap[cell] = static_cast<std::uint8_t>(newNumber[data.Tilemap[cell]]);
    // Starts out all zero, which is what clears the slots after the used tiles.
    TTiles tiles{};
    for (int slot = 0; slot < Slots; ++slot)
        if (const int to = newNumber[static_cast<std::size_t>(slot)]; to >= 0)
            std::memcpy(tiles.data() + static_cast<std::size_t>(to) * TileBytes, TileAt(data.Tiles, slot),
                        TileBytes);
    // Nothing removed but the order changed: the step says what it did instead.
    return Commit(data, tilemap, tiles,
                  removed > 0 ? "Remove " + Plural(removed, "unused tile") : "Order tiles by first use");
}

TEdit MergeIdenticalTiles(TMode7Data& data) {
    const auto uses = TileUses(data);
    std::array<std::uint8_t, Slots> first;
    // Tiles keyed by their bytes, so that 256 tiles are not compared pairwise.
    std::unordered_map<std::string, int> seen;
    seen.reserve(Slots);
    int merged = 0;
    for (int slot = 0; slot < Slots; ++slot) {
        const auto* bytes = reinterpret_cast<const char*>(TileAt(data.Tiles, slot));
        // Slots are visited upwards and try_emplace keeps an existing entry, so it->second is the
        // lowest slot with these bytes.
        const auto [it, fresh] = seen.try_emplace(std::string(bytes, TileBytes), slot);
        first[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(it->second);
        // Only copies that cells use are counted, as the others cause no renumbering. If slots 3,
        // 8 and 12 match and 8 is unused, merged is 1 and the cells of 12 take 3.
        if (!fresh && uses[static_cast<std::size_t>(slot)] > 0) ++merged;
    }
    if (merged == 0) return {};
    TTilemap tilemap;
    for (std::size_t cell = 0; cell < tilemap.size(); ++cell)
        tilemap[cell] = first[data.Tilemap[cell]];
    // The bank stays as it is: the later copies keep their pixels and merely become unused, so
    // RemoveUnusedTiles can drop them afterwards.
    return Commit(data, tilemap, data.Tiles, "Merge " + Plural(merged, "identical tile"));
}

TEdit ReplaceTile(TMode7Data& data, int from, int to) {
    if (!IsSlot(from) || !IsSlot(to) || from == to) return {};
    // The positions are gathered first, because SetCells changes the tilemap being searched. Cell
    // 772 becomes column 4, row 6.
    std::vector<TCellPosition> cells;
    for (int cell = 0; cell < TMode7Data::CellCount; ++cell)
        if (data.Tilemap[static_cast<std::size_t>(cell)] == from)
            cells.push_back({cell % TMode7Data::MapCells, cell / TMode7Data::MapCells});
    TEdit edit = SetCells(data, cells, static_cast<std::uint8_t>(to));
    // If no cell used from, the list was empty and so is the edit, which then stays unnamed.
    if (!edit.Empty()) edit.Name = "Replace tile " + std::to_string(from) + " by tile " + std::to_string(to);
    return edit;
}
