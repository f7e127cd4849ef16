#pragma once

#include "FitTiling.h"

// Alternating refits stop when a pass gains less than a small share of the error, or after this
// many passes.
constexpr int MaxRefinePasses = 8;

// Quantised tiles and palette refitted in turn, each step exact for the other's choice, until the
// error settles; the best state seen stays (snapping to console levels can undo a gain). Returns
// its error. Progress runs between the percents when they differ.
double Refine(const TFitWork& work, TTiling& tiling, int passes, int fromPercent = 0, int toPercent = 0);

// Local search: the tile that the others could best do without is moved onto the cell that fits
// worst, and the move stays when the error after a refit falls.
void MoveTiles(const TFitWork& work, TTiling& tiling, int fromPercent, int toPercent);
