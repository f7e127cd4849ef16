#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Cells as vectors in an orthonormal basis (an opponent colour transform, then an 8 x 8 cosine
// transform of each channel), with the coordinates ordered by how much they vary over the
// picture. Distances are the same as over the pixels, but most of a distance is known after the
// first coordinates, so a nearest-tile search can stop early without ever giving a wrong answer.
class TCellSpace {
  public:
    static constexpr int Pixels = 64;
    static constexpr int Dim = Pixels * 3;
    // Coordinates summed before the candidates are ranked.
    static constexpr int Head = 16;

    using TRgbCell = std::array<float, Dim>; // red, green, blue of pixel 0, then pixel 1, ...

    // Learns the coordinate order from the cells, each counted weight times.
    void LearnOrder(const std::vector<TRgbCell>& cells, const std::vector<float>& weights);

    // The cell's coordinates, in the learnt order.
    void Transform(const TRgbCell& cell, float* out) const;

  private:
    std::array<int, Dim> Order_{};
};

// Finds the nearest of count (at most 256) centres, each TCellSpace::Dim floats in a row, to x; of
// equally near centres, the lowest. Returns its index and sets distance (squared). hint, a centre
// likely to be near (or -1), only makes the search faster.
int NearestCentre(const float* x, const float* centres, int count, int hint, float& distance);
