#pragma once

#include "FitTiling.h"

// Each tile's wanted pixels to palette entries, dithered within the tile when asked, so that
// dithering never makes two equal cells differ; a mostly clear pixel takes the clear entry.
void QuantiseTiles(const TFitWork& work, TTiling& tiling);

// The quantised tiles' coordinates in the cells' space.
std::vector<float> QuantisedCoordinates(const TFitWork& work, const TTiling& tiling);

// A cell's pixels in the palette's nearest colours, clear pixels at the clear place.
TCellSpace::TRgbCell QuantisedCell(const TFitWork& work, const TTiling& tiling, int cell);

// Every cell to its nearest quantised tile.
void AssignToQuantisedTiles(const TFitWork& work, TTiling& tiling);
