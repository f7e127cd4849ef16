#pragma once

#include "UMode7Data.h"

#include <cstdint>

// Copies the 8 x 8 pixels of cell (cellX, cellY) of a 1024 x 1024 map picture into block, in
// tile layout: byte r*8 + c is the pixel in row r, column c of the cell.
void ReadCell(const TIndexedPicture& map, int cellX, int cellY, std::uint8_t* block);

// The reduction in its plainest form: every cell is compared with the stored tiles one by one,
// from slot 0 up. TMode7Data::ReduceToTiles must give exactly its Tiles, Tilemap and TileCount;
// this one stays as the yardstick for tests and benchmarks.
void ReduceToTilesByLinearScan(TMode7Data& data);
