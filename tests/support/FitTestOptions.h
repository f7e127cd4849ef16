#pragma once

// Shared helpers of the fit tests: options by budget and the top-left part of a picture.

#include "FitPicture.h"

// Options with these budgets and the rest as default, set by name so that a field added to the
// options needs no change here.
inline TFitOptions Budgets(int colors, int tiles, TDither dither = TDither::None) {
    TFitOptions options;
    options.Colors = colors;
    options.Tiles = tiles;
    options.Dither = dither;
    return options;
}

// The part of a picture at its top-left, so that tests stay quick.
inline TRgbaPicture Crop(const TRgbaPicture& picture, int width, int height) {
    TRgbaPicture part;
    part.Width = part.SourceWidth = width;
    part.Height = part.SourceHeight = height;
    for (int y = 0; y < height; ++y)
        part.Pixels.insert(part.Pixels.end(), picture.Pixels.begin() + std::size_t(y) * picture.Width * 4,
                           picture.Pixels.begin() + (std::size_t(y) * picture.Width + width) * 4);
    return part;
}
