#pragma once

#include "TileUsage.h"

#include <QString>

class TMode7Data;

// What the map view's tooltip tells about one cell (column and row, 0 to 127): its tile, how many
// cells use that tile, where a game finds the cell's tilemap entry and the tile's pixels in Mode 7
// video memory (as word addresses), and whether the cell lost its own pixels. Three lines.
QString TileInspectorText(const TMode7Data& data, const TTileUsage& usage, int column, int row);

// Whether the cell is among usage's lost cells.
bool IsLostCell(const TTileUsage& usage, int column, int row);
