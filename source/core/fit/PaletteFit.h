#pragma once

#include <array>
#include <vector>

using TRgb = std::array<float, 3>;

// Colours chosen for weighted points: a median-cut split of the points into count boxes, then
// rounds of moving each colour to the mean of its points. Colours are not yet snapped.
std::vector<TRgb> ChooseColours(const std::vector<TRgb>& points, const std::vector<float>& weights,
                                int count);

// The index of the colour nearest to point; of equally near colours, the lowest. first skips a
// reserved entry.
int NearestColour(const std::vector<TRgb>& colours, const TRgb& point, int first = 0);

// Each channel moved to the nearest level the console shows.
TRgb SnapColour(const TRgb& colour);
