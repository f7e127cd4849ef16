#pragma once

#include "CellSpace.h"
#include "FitPlacement.h"

#include <array>
#include <vector>

// The laid picture's distinct cells, made once for a lossy fit and then only read by its stages.
struct TFitCells {
    std::vector<TCellSpace::TRgbCell> Rgb;    // each distinct cell's pixels
    std::vector<std::array<float, 64>> Clear; // its clear pixels (1) and opaque ones (0)
    std::vector<float> Weights;               // how often it occurs
    std::vector<int> CellOf;                  // map cell -> distinct cell
    TCellSpace Space;
    std::vector<float> Coordinates; // each distinct cell in Space, TCellSpace::Dim floats

    int Count() const { return static_cast<int>(Rgb.size()); }
    const float* CoordinatesOf(int cell) const { return &Coordinates[std::size_t(cell) * TCellSpace::Dim]; }
};

// Where cells are compared, a clear pixel sits far from every colour, so that clear and opaque
// pixels share a tile only when the budget leaves no other way.
constexpr float ClearPlace = -255.0f;

// Cells a thread takes at a time.
constexpr int AssignChunk = 256;

// Equal cells of the laid picture become one, counted as often as they occur, in the order of
// their first cell.
TFitCells CollectCells(const TLaid& laid, int threads);

// Learns the cells' space and places every cell in it.
void PlaceCells(TFitCells& cells, int threads);
