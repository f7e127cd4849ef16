/*
 * Builds the tile bank and the tilemap from the map picture by direct comparison. Cells are
 * visited row by row, each is copied into a scratch block, and new contents take the next slot, so
 * slot order is the order of first appearance.
 */
#include "TileReduction.h"

#include <algorithm>
#include <cstring>

void ReadCell(const TIndexedPicture& map, int cellX, int cellY, std::uint8_t* block) {
    constexpr int side = TMode7Data::CellSide;
    for (int r = 0; r < side; ++r)
        std::memcpy(block + r * side, map.Row(cellY * side + r) + cellX * side, side);
}

void ReduceToTilesByLinearScan(TMode7Data& data) {
    data.Tiles.fill(0);
    data.TileCount = 0;
    std::uint8_t block[TMode7Data::TileBytes];
    for (int y = 0; y < TMode7Data::MapCells; ++y) {
        for (int x = 0; x < TMode7Data::MapCells; ++x) {
            ReadCell(data.MapPicture, x, y, block);
            // TileCount can run past the bank, so it is capped before it bounds the search.
            const int filled = std::min(data.TileCount, TMode7Data::TileSlots);
            int tile = -1;
            for (int s = 0; s < filled && tile < 0; ++s)
                if (TMode7Data::TilesEqual(data.Tiles.data() + s * TMode7Data::TileBytes, block)) tile = s;
            if (tile < 0) {
                // A miss: stored while the bank has room, otherwise the cell falls back to tile 0.
                tile = 0;
                if (data.TileCount < TMode7Data::TileSlots) {
                    tile = data.TileCount;
                    std::memcpy(data.Tiles.data() + tile * TMode7Data::TileBytes, block,
                                TMode7Data::TileBytes);
                }
                // Misses without room are counted too, each time they occur: one unstored content
                // found in two cells takes the count from 256 to 258.
                ++data.TileCount;
            }
            data.Tilemap[y * TMode7Data::MapCells + x] = static_cast<std::uint8_t>(tile);
        }
    }
}
