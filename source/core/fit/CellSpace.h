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

// Centres as NearestCentre searches them: their rows of TCellSpace::Dim floats, and the same
// coordinates stored coordinate by coordinate in the order of the centres' first coordinate, so that
// a coordinate of all centres is compared side by side and a search looks only at the centres whose
// first coordinate is near enough. Made once for many searches.
class TCentreTable {
  public:
    TCentreTable(const float* centres, int count); // count at most 256
    const float* Row(int j) const { return Rows_ + std::size_t(j) * TCellSpace::Dim; }
    int Count() const { return Count_; }
    // Coordinate d of every centre in sorted order, padded with zeros to Stride().
    const float* Column(int d) const { return &Columns_[std::size_t(d) * Stride_]; }
    int Stride() const { return Stride_; }
    // The centre at sorted place k (k < Count()), and the first coordinates in sorted order.
    int Centre(int k) const { return Order_[k]; }
    const std::vector<float>& FirstCoordinates() const { return Firsts_; }

  private:
    const float* Rows_;
    int Count_;
    int Stride_;
    std::vector<int> Order_;
    std::vector<float> Firsts_;
    std::vector<float> Columns_;
};

// Finds the nearest centre of the table to x; of equally near centres, the lowest. Returns its
// index and sets distance (squared). hint, a centre likely to be near (or -1), only makes the
// search faster.
int NearestCentre(const float* x, const TCentreTable& centres, int hint, float& distance);
