#pragma once

#include "MapEdit.h"

#include <array>
#include <cstdint>

// The tile bank's operations. Each renumbers cells and moves tiles so that the map draws what it
// drew (except ReplaceTile, whose purpose is to change it), returns one named edit that undo puts
// back byte for byte, and returns an empty edit when there is nothing to do.

// Cells per tile number, as the tilemap gives them.
std::array<std::int32_t, TMode7Data::TileSlots> TileUses(const TMode7Data& data);
// The first slot that no cell uses and that is clear, else the first that no cell uses (its pixels
// are then taken over), or -1 when every slot is in use. A fresh copy, unused as it is, is not
// clear, so the next copy does not land on it.
int FirstFreeSlot(const TMode7Data& data);

// Tiles a and b change places and their cells are renumbered: "Swap tiles 3 and 7".
TEdit SwapTiles(TMode7Data& data, int a, int b);
// A copy of tile into the first free slot: "Duplicate tile 3 as tile 12". Empty when no slot is
// free (or the free slot holds those pixels already).
TEdit DuplicateTile(TMode7Data& data, int tile);
// The cell gets a copy of its tile in the first free slot, so that drawing in that copy changes it
// alone: "Make cell 4, 6 unique as tile 12". Empty when its tile is its own already or no slot is free.
TEdit MakeCellUnique(TMode7Data& data, int column, int row);
// The used tiles move to slots 0 up in the order of their first use (row by row from the top),
// the cells follow, and the slots after them are cleared: "Remove 37 unused tiles". Removed are the
// unused slots that held something or lay between used ones.
TEdit RemoveUnusedTiles(TMode7Data& data);
// Cells of every later copy of a tile take its first copy: "Merge 5 identical tiles".
TEdit MergeIdenticalTiles(TMode7Data& data);
// Every cell of tile from takes tile to; the map changes: "Replace tile 3 by tile 7".
TEdit ReplaceTile(TMode7Data& data, int from, int to);
