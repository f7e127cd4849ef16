#pragma once

#include "FitTiling.h"

// The palette for the tiles' wanted pixels: the picture's own colours where they fit, with blends
// chosen beside them when asked, or colours chosen for the pixels; snapped to the console. Sets
// FixedEnd.
void ChooseTilePalette(const TFitWork& work, TTiling& tiling, bool blends);

// Each opaque entry that may move goes to the mean of the wanted pixels drawn with it, snapped to
// the console.
void RefitTilePalette(const TFitWork& work, TTiling& tiling);
