#pragma once

#include <array>
#include <vector>

using TRgb = std::array<float, 3>;

// Colours chosen for weighted points from two starts, a median-cut split of the points into count
// boxes and a k-means++ spread, each moved in rounds to the mean of its points; the start that ends
// nearer the points wins. Deterministic, on any number of threads. Colours are not yet snapped.
std::vector<TRgb> ChooseColours(const std::vector<TRgb>& points, const std::vector<float>& weights, int count,
                                int threads = 1);

// As ChooseColours, with at most count colours beside colours that stay as they are (fixed): the
// median cut splits only the points that no fixed colour holds exactly, the spread starts from the
// fixed colours, and the fixed colours keep their points while the others move. Returns only the
// added colours.
std::vector<TRgb> ChooseColoursBeside(const std::vector<TRgb>& points, const std::vector<float>& weights,
                                      const std::vector<TRgb>& fixed, int count, int threads = 1);

// The index of the colour nearest to point; of equally near colours, the lowest. first skips a
// reserved entry.
int NearestColour(const std::vector<TRgb>& colours, const TRgb& point, int first = 0);

// NearestColour for many points against one set of colours: the colours sorted by green, so that a
// search looks only at those whose green alone is not already farther than the best found. Gives
// exactly NearestColour's answers.
class TColourSearch {
  public:
    explicit TColourSearch(const std::vector<TRgb>& colours, int first = 0);
    int Nearest(const TRgb& point) const;

  private:
    struct TEntry {
        TRgb Colour;
        int Index;
    };
    std::vector<TEntry> ByGreen_;
    int First_;
};

// Each channel moved to the nearest level the console shows.
TRgb SnapColour(const TRgb& colour);
