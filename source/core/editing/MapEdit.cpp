#include "MapEdit.h"

#include "Mode7Formats.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <utility>

namespace {

constexpr int Side = TMode7Data::CellSide;
constexpr int Cells = TMode7Data::MapCells;

int CellIndex(int column, int row) {
    return row * Cells + column;
}

const std::uint8_t* TileOf(const TMode7Data& data, int cell) {
    return data.Tiles.data() +
           static_cast<std::size_t>(data.Tilemap[static_cast<std::size_t>(cell)]) * TMode7Data::TileBytes;
}

std::uint8_t* CellPixels(TMode7Data& data, int cell, int r) {
    return data.MapPicture.Row((cell / Cells) * Side + r) + (cell % Cells) * Side;
}

bool CellShowsTile(TMode7Data& data, int cell) {
    const std::uint8_t* tile = TileOf(data, cell);
    for (int r = 0; r < Side; ++r)
        if (std::memcmp(CellPixels(data, cell, r), tile + r * Side, Side) != 0) return false;
    return true;
}

void RedrawCell(TMode7Data& data, int cell) {
    const std::uint8_t* tile = TileOf(data, cell);
    for (int r = 0; r < Side; ++r)
        std::memcpy(CellPixels(data, cell, r), tile + r * Side, Side);
}

// Keeps the cell's pixels in the edit when they are not simply its tile, before it is redrawn.
void KeepIfLost(TMode7Data& data, int cell, TEdit& edit) {
    if (CellShowsTile(data, cell)) return;
    TKeptCellPixels kept{static_cast<std::uint16_t>(cell), {}};
    for (int r = 0; r < Side; ++r)
        std::memcpy(kept.Pixels.data() + r * Side, CellPixels(data, cell, r), Side);
    edit.KeptPixels.push_back(kept);
}

void RestoreKept(TMode7Data& data, const TKeptCellPixels& kept) {
    for (int r = 0; r < Side; ++r)
        std::memcpy(CellPixels(data, kept.Cell, r), kept.Pixels.data() + r * Side, Side);
}

void ChangeCell(TMode7Data& data, int cell, std::uint8_t tile, TEdit& edit) {
    std::uint8_t& entry = data.Tilemap[static_cast<std::size_t>(cell)];
    if (entry == tile) return;
    KeepIfLost(data, cell, edit);
    edit.Cells.push_back({static_cast<std::uint16_t>(cell), entry, tile});
    entry = tile;
    RedrawCell(data, cell);
}

// Cells named by the edit and cells showing a tile it changed take their tile's pixels again.
void RedrawTouched(TMode7Data& data, const TEdit& edit) {
    if (edit.Cells.empty() && edit.TilePixels.empty()) return;
    std::bitset<TMode7Data::TileSlots> tiles;
    for (const TTilePixelChange& change : edit.TilePixels)
        tiles.set(change.Tile);
    if (tiles.none()) {
        for (const TCellChange& change : edit.Cells)
            RedrawCell(data, change.Cell);
        return;
    }
    std::bitset<TMode7Data::CellCount> cells;
    for (const TCellChange& change : edit.Cells)
        cells.set(change.Cell);
    for (int cell = 0; cell < TMode7Data::CellCount; ++cell)
        if (cells.test(static_cast<std::size_t>(cell)) ||
            tiles.test(data.Tilemap[static_cast<std::size_t>(cell)]))
            RedrawCell(data, cell);
}

void SetColour(TMode7Data& data, std::uint8_t entry, const TColorEntry& colour) {
    data.Palette[entry] = colour;
    data.MapPicture.ColorTable[entry] = colour;
}

TCellRect Clipped(const TCellRect& rect) {
    const auto clamp = [](int v) { return std::clamp(v, 0, Cells - 1); };
    return {clamp(std::min(rect.FirstColumn, rect.LastColumn)), clamp(std::min(rect.FirstRow, rect.LastRow)),
            clamp(std::max(rect.FirstColumn, rect.LastColumn)), clamp(std::max(rect.FirstRow, rect.LastRow))};
}

// A rectangle wholly off the map on one side clips to nothing.
bool Touches(const TCellRect& rect) {
    return std::max(rect.FirstColumn, rect.LastColumn) >= 0 &&
           std::min(rect.FirstColumn, rect.LastColumn) < Cells &&
           std::max(rect.FirstRow, rect.LastRow) >= 0 && std::min(rect.FirstRow, rect.LastRow) < Cells;
}

template <typename Change, typename Key> int Distinct(const std::vector<Change>& changes, Key key) {
    std::bitset<TMode7Data::CellCount> seen;
    for (const Change& change : changes)
        seen.set(key(change));
    return static_cast<int>(seen.count());
}

} // namespace

std::size_t TEdit::Bytes() const {
    return sizeof(TEdit) + Cells.capacity() * sizeof(TCellChange) +
           TilePixels.capacity() * sizeof(TTilePixelChange) + Colours.capacity() * sizeof(TColourChange) +
           KeptPixels.capacity() * sizeof(TKeptCellPixels) + Name.capacity();
}

int TEdit::CellCount() const {
    return Distinct(Cells, [](const TCellChange& c) { return c.Cell; });
}

int TEdit::TileCount() const {
    return Distinct(TilePixels, [](const TTilePixelChange& c) { return c.Tile; });
}

int TEdit::ColourCount() const {
    return Distinct(Colours, [](const TColourChange& c) { return c.Entry; });
}

bool CellInMap(int column, int row) {
    return column >= 0 && column < Cells && row >= 0 && row < Cells;
}

TEdit SetCells(TMode7Data& data, std::span<const TCellPosition> cells, std::uint8_t tile) {
    TEdit edit;
    for (const TCellPosition& cell : cells)
        if (CellInMap(cell.Column, cell.Row)) ChangeCell(data, CellIndex(cell.Column, cell.Row), tile, edit);
    return edit;
}

TEdit FillCellRect(TMode7Data& data, const TCellRect& rect, std::uint8_t tile) {
    TEdit edit;
    if (!Touches(rect)) return edit;
    const TCellRect r = Clipped(rect);
    for (int row = r.FirstRow; row <= r.LastRow; ++row)
        for (int column = r.FirstColumn; column <= r.LastColumn; ++column)
            ChangeCell(data, CellIndex(column, row), tile, edit);
    return edit;
}

TEdit StampCells(TMode7Data& data, const TCellBlock& block, int column, int row) {
    TEdit edit;
    if (block.Empty() ||
        block.Tiles.size() != static_cast<std::size_t>(block.Columns) * static_cast<std::size_t>(block.Rows))
        return edit;
    for (int y = 0; y < block.Rows; ++y) {
        for (int x = 0; x < block.Columns; ++x) {
            // Summed in 64 bits: a far-off origin must not overflow.
            const long long c = static_cast<long long>(column) + x;
            const long long r = static_cast<long long>(row) + y;
            if (c < 0 || c >= Cells || r < 0 || r >= Cells) continue;
            ChangeCell(data, CellIndex(static_cast<int>(c), static_cast<int>(r)),
                       block.Tiles[static_cast<std::size_t>(y) * static_cast<std::size_t>(block.Columns) +
                                   static_cast<std::size_t>(x)],
                       edit);
        }
    }
    return edit;
}

TEdit FloodFillCells(TMode7Data& data, int column, int row, std::uint8_t tile) {
    TEdit edit;
    if (!CellInMap(column, row)) return edit;
    const int start = CellIndex(column, row);
    const std::uint8_t target = data.Tilemap[static_cast<std::size_t>(start)];
    if (target == tile) return edit;
    // Cells are changed as they are reached, so a changed cell no longer matches and is not
    // pushed twice.
    std::vector<std::uint16_t> pending{static_cast<std::uint16_t>(start)};
    ChangeCell(data, start, tile, edit);
    while (!pending.empty()) {
        const int cell = pending.back();
        pending.pop_back();
        const int c = cell % Cells;
        const int r = cell / Cells;
        const int neighbours[4][2] = {{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}};
        for (const auto& n : neighbours) {
            if (!CellInMap(n[0], n[1])) continue;
            const int next = CellIndex(n[0], n[1]);
            if (data.Tilemap[static_cast<std::size_t>(next)] != target) continue;
            ChangeCell(data, next, tile, edit);
            pending.push_back(static_cast<std::uint16_t>(next));
        }
    }
    return edit;
}

TEdit SetTilePixel(TMode7Data& data, int tile, int x, int y, std::uint8_t index) {
    TEdit edit;
    if (tile < 0 || tile >= TMode7Data::TileSlots || x < 0 || x >= Side || y < 0 || y >= Side) return edit;
    const int pixel = y * Side + x;
    std::uint8_t& value =
        data.Tiles[static_cast<std::size_t>(tile) * TMode7Data::TileBytes + static_cast<std::size_t>(pixel)];
    if (value == index) return edit;
    for (int cell = 0; cell < TMode7Data::CellCount; ++cell)
        if (data.Tilemap[static_cast<std::size_t>(cell)] == tile) KeepIfLost(data, cell, edit);
    edit.TilePixels.push_back(
        {static_cast<std::uint8_t>(tile), static_cast<std::uint8_t>(pixel), value, index});
    value = index;
    RedrawTouched(data, edit);
    return edit;
}

TEdit SetPaletteColour(TMode7Data& data, int entry, std::uint16_t word) {
    TEdit edit;
    if (entry < 0 || entry >= TMode7Data::TileSlots) return edit;
    const auto e = static_cast<std::uint8_t>(entry);
    TColorEntry colour = data.Palette[e];
    DecodeColor(word, colour);
    if (colour == data.Palette[e]) return edit;
    edit.Colours.push_back({e, data.Palette[e], colour});
    SetColour(data, e, colour);
    return edit;
}

TCellBlock CopyCells(const TMode7Data& data, const TCellRect& rect) {
    TCellBlock block;
    if (!Touches(rect)) return block;
    const TCellRect r = Clipped(rect);
    block.Columns = r.LastColumn - r.FirstColumn + 1;
    block.Rows = r.LastRow - r.FirstRow + 1;
    block.Tiles.reserve(static_cast<std::size_t>(block.Columns * block.Rows));
    for (int row = r.FirstRow; row <= r.LastRow; ++row)
        for (int column = r.FirstColumn; column <= r.LastColumn; ++column)
            block.Tiles.push_back(data.Tilemap[static_cast<std::size_t>(CellIndex(column, row))]);
    return block;
}

void UndoEdit(TMode7Data& data, const TEdit& edit) {
    for (auto it = edit.Colours.rbegin(); it != edit.Colours.rend(); ++it)
        SetColour(data, it->Entry, it->Before);
    for (auto it = edit.TilePixels.rbegin(); it != edit.TilePixels.rend(); ++it)
        data.Tiles[static_cast<std::size_t>(it->Tile) * TMode7Data::TileBytes + it->Pixel] = it->Before;
    for (auto it = edit.Cells.rbegin(); it != edit.Cells.rend(); ++it)
        data.Tilemap[it->Cell] = it->Before;
    if (edit.KeepsPicture) return;
    RedrawTouched(data, edit);
    // The first kept copy of a cell is the oldest, so it goes in last.
    for (auto it = edit.KeptPixels.rbegin(); it != edit.KeptPixels.rend(); ++it)
        RestoreKept(data, *it);
}

void RedoEdit(TMode7Data& data, const TEdit& edit) {
    for (const TColourChange& change : edit.Colours)
        SetColour(data, change.Entry, change.After);
    for (const TTilePixelChange& change : edit.TilePixels)
        data.Tiles[static_cast<std::size_t>(change.Tile) * TMode7Data::TileBytes + change.Pixel] =
            change.After;
    for (const TCellChange& change : edit.Cells)
        data.Tilemap[change.Cell] = change.After;
    if (!edit.KeepsPicture) RedrawTouched(data, edit);
}

void MergeEdit(TEdit& edit, TEdit&& later) {
    const auto append = [](auto& into, auto& from) { into.insert(into.end(), from.begin(), from.end()); };
    append(edit.Cells, later.Cells);
    append(edit.TilePixels, later.TilePixels);
    append(edit.Colours, later.Colours);
    append(edit.KeptPixels, later.KeptPixels);
    // Only when both leave the picture alone may undo of the whole skip redrawing it.
    edit.KeepsPicture = edit.KeepsPicture && later.KeepsPicture;
    if (edit.Name.empty()) edit.Name = std::move(later.Name);
}
