#pragma once

#include "FitTiling.h"

#include <cstdint>

// The first grouping of the cells into tiles: weighted k-means of the cells, seeded by k-means++
// from seed, at most one tile per distinct cell. Sets the tile count and every cell's owner and
// error; progress runs between the percents.
void ClusterCells(const TFitWork& work, TTiling& tiling, std::uint64_t seed, int fromPercent, int toPercent);
