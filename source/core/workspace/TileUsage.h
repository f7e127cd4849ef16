#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TMode7Data;

// One cell of the map: column and row, 0 to 127 each.
struct TCellPosition {
    int Column = 0;
    int Row = 0;

    friend bool operator==(const TCellPosition&, const TCellPosition&) = default;
};

// What the tilemap and the tiles really draw, against the map picture they were made from.
struct TTileUsage {
    // Cells per tile number, as the tilemap gives them; lost cells count for the tile they draw.
    std::array<std::int32_t, 256> Uses{};
    // Cells whose tile does not hold their pixels of the map picture, in scan order (row by row
    // from the top, left to right). After an import with more than 256 distinct cells these are
    // the cells that were given tile 0 for want of a free slot.
    std::vector<TCellPosition> LostCells;
};

// Compares every cell of MapPicture with the tile that Tilemap gives it.
// Throws TError (kind Range) when MapPicture is not 1024 x 1024.
TTileUsage AnalyzeTileUsage(const TMode7Data& data);

// The usage as a JSON object, keys in this order: "tiles" (tileCount), "stored" (the tiles that
// made it into the bank, min(tileCount, 256)), "lost_cells" ([column, row] pairs in scan order)
// and "tile_uses" (256 counts).
std::string TileUsageJson(const TTileUsage& usage, std::int32_t tileCount);
