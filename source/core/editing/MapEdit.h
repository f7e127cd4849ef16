#pragma once

#include "IndexedPicture.h"
#include "TileUsage.h"
#include "UMode7Data.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Edits of the workspace. Every operation changes Tilemap, Tiles or Palette and keeps the map
// picture in step (a cell whose tile number or tile changed is redrawn from its tile; a palette
// change also recolours the map picture), and returns what it changed, so that UndoEdit puts every
// byte back and RedoEdit makes the same change again. An operation that changes nothing returns an
// empty edit.

// A rectangle of cells, edges inclusive; First and Last may be given in either order.
struct TCellRect {
    int FirstColumn = 0;
    int FirstRow = 0;
    int LastColumn = 0;
    int LastRow = 0;
};

// Tile numbers of a rectangle of cells, row by row: what a copy yields and a stamp lays down.
struct TCellBlock {
    int Columns = 0;
    int Rows = 0;
    std::vector<std::uint8_t> Tiles;

    bool Empty() const { return Columns <= 0 || Rows <= 0; }
    friend bool operator==(const TCellBlock&, const TCellBlock&) = default;
};

// Packed small, because a fill of the whole map records 16,384 of them.
struct TCellChange {
    std::uint16_t Cell; // row * 128 + column
    std::uint8_t Before;
    std::uint8_t After;
};
static_assert(sizeof(TCellChange) == 4);

struct TTilePixelChange {
    std::uint8_t Tile;
    std::uint8_t Pixel; // row * 8 + column inside the tile
    std::uint8_t Before;
    std::uint8_t After;
};

struct TColourChange {
    std::uint8_t Entry;
    TColorEntry Before;
    TColorEntry After;
};

// A cell of the map picture that did not show its tile before the edit redrew it (a cell that lost
// its tile in an import): its pixels are kept so that undo shows them again.
struct TKeptCellPixels {
    std::uint16_t Cell;
    std::array<std::uint8_t, TMode7Data::TileBytes> Pixels;
};

struct TEdit {
    std::vector<TCellChange> Cells;
    std::vector<TTilePixelChange> TilePixels;
    std::vector<TColourChange> Colours;
    std::vector<TKeptCellPixels> KeptPixels;
    // The step's name when the changes alone do not tell it ("Remove 37 unused tiles"); a named
    // edit is a step of its own and never joins another.
    std::string Name;
    // The tile bank's operations renumber cells and move tiles so that every cell still draws what
    // it drew: the map picture (lost cells too) is the same before and after, and undo and redo
    // leave it alone.
    bool KeepsPicture = false;

    bool Empty() const { return Cells.empty() && TilePixels.empty() && Colours.empty(); }
    // Memory held by the edit, for the undo history's bound.
    std::size_t Bytes() const;
    // Distinct cells, tiles and palette entries changed (an edit merged from a drag may name one twice).
    int CellCount() const;
    int TileCount() const;
    int ColourCount() const;
};

// Whether (column, row) is a cell of the map.
bool CellInMap(int column, int row);

// Sets every listed cell that lies on the map to tile; cells off the map are skipped.
TEdit SetCells(TMode7Data& data, std::span<const TCellPosition> cells, std::uint8_t tile);
// Sets the cells of the rectangle (clipped to the map) to tile.
TEdit FillCellRect(TMode7Data& data, const TCellRect& rect, std::uint8_t tile);
// Lays block with its top-left cell at (column, row); the part off the map is dropped.
TEdit StampCells(TMode7Data& data, const TCellBlock& block, int column, int row);
// Every cell connected to (column, row) through its four neighbours and holding the same tile
// number takes tile.
TEdit FloodFillCells(TMode7Data& data, int column, int row, std::uint8_t tile);
// Sets pixel (x, y) of a tile to a palette index; every cell showing that tile is redrawn.
TEdit SetTilePixel(TMode7Data& data, int tile, int x, int y, std::uint8_t index);
// Sets a palette entry to a stored 15-bit console colour (bit 15 ignored), as a palette file would.
TEdit SetPaletteColour(TMode7Data& data, int entry, std::uint16_t word);

// The tile numbers of the rectangle, clipped to the map.
TCellBlock CopyCells(const TMode7Data& data, const TCellRect& rect);

// Puts back what edit changed; data must be as edit left it.
void UndoEdit(TMode7Data& data, const TEdit& edit);
// Makes edit's change again; data must be as it was before edit.
void RedoEdit(TMode7Data& data, const TEdit& edit);
// Appends later (made right after edit) to edit, so that both are undone as one.
void MergeEdit(TEdit& edit, TEdit&& later);
