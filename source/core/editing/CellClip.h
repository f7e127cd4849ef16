#pragma once

#include "MapEdit.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What a copy of cells carries out of one workspace: the tile numbers, for a paste back into the
// same work, and the pixels in console colours, for a paste anywhere else, where tile numbers mean
// other tiles and palette indices other colours.

// A rectangle of cells as pixels: (Rows * 8) rows of (Columns * 8) colours, top row first, each a
// 15-bit console colour as a palette file stores it (red in the low bits, bit 15 clear).
struct TPixelBlock {
    int Columns = 0;
    int Rows = 0;
    std::vector<std::uint16_t> Colours;

    int Width() const { return Columns * TMode7Data::CellSide; }
    int Height() const { return Rows * TMode7Data::CellSide; }
    bool Empty() const { return Columns <= 0 || Rows <= 0; }
    // Whether Colours holds exactly Width() * Height() words.
    bool Whole() const;
    std::uint16_t At(int x, int y) const {
        return Colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width()) +
                       static_cast<std::size_t>(x)];
    }
    friend bool operator==(const TPixelBlock&, const TPixelBlock&) = default;
};

// Every palette entry as the console stores it.
std::array<std::uint16_t, TMode7Data::TileSlots> PaletteWords(const TPalette& palette);

// The pixels the tiles of the rectangle's cells draw (clipped to the map), in the palette's colours.
TPixelBlock CopyCellPixels(const TMode7Data& data, const TCellRect& rect);

// A true-colour picture (rows top first, four bytes a pixel: red, green, blue, alpha) as whole
// cells: a partial cell at the right or bottom is filled out with black, a fully transparent pixel
// is black, and only the top-left 1024 x 1024 pixels (the map's size) are taken.
TPixelBlock PixelBlockFromRgba(std::span<const std::uint8_t> rgba, int width, int height);

// Whether the tile numbers draw exactly these pixels in data (the copy's own work, or work that
// holds the same tiles and colours), so that a paste may lay the numbers as they are.
bool NumbersShowPixels(const TMode7Data& data, const TCellBlock& numbers, const TPixelBlock& pixels);

// A copy as it travels on the system clipboard between windows.
struct TCellClip {
    // Names the work the copy came from, so that a paste can tell its own work from another's.
    std::string Source;
    TCellBlock Numbers;
    TPixelBlock Pixels;
    friend bool operator==(const TCellClip&, const TCellClip&) = default;
};

// The clipboard type of a TCellClip.
inline constexpr const char* CellClipMimeType = "application/x-tarnwick-cells";

std::vector<std::uint8_t> EncodeCellClip(const TCellClip& clip);
// Nothing when the bytes are not a clip of at most 128 x 128 cells with every size consistent;
// any bytes may come in, from any program.
std::optional<TCellClip> DecodeCellClip(std::span<const std::uint8_t> bytes);
