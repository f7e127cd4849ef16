#pragma once

#include "IndexedPicture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TMode7Data;

// The console's picture: 256 columns by 224 visible lines.
namespace Mode7Screen {
inline constexpr int Width = 256;
inline constexpr int Height = 224;
inline constexpr std::size_t PixelCount = static_cast<std::size_t>(Width) * Height;
// The console counts its first visible line as line 1, and the transform is fed that counter, not
// the row of the picture: with an identity matrix and no scroll, the top row shows map row 1.
inline constexpr int FirstLineCounter = 1;
} // namespace Mode7Screen

// What the console shows where the transform leaves the 1024 x 1024 plane.
enum class TScreenOver : std::uint8_t {
    Wrap,        // the plane repeats in every direction
    Transparent, // nothing: colour index 0, the backdrop
    Tile0,       // tile 0 repeats outside the plane
};

// The Mode 7 registers while the console draws one visible line, as a game leaves them there
// (once per frame, or per line by HDMA). A, B, C, D are signed 8.8 fixed point. H, V, X0 and Y0 are
// the values written to the 13-bit registers: bits above bit 12 are ignored and bit 12 is the sign.
struct TMode7Registers {
    std::int16_t A = 256;
    std::int16_t B = 0;
    std::int16_t C = 0;
    std::int16_t D = 256;
    std::int16_t H = 0;
    std::int16_t V = 0;
    std::int16_t X0 = 0;
    std::int16_t Y0 = 0;
    // False where the game hides the layer on this line; the line shows the backdrop, colour 0.
    bool Shown = true;

    friend bool operator==(const TMode7Registers&, const TMode7Registers&) = default;
};

// One entry per visible line, top first.
using TMode7Lines = std::array<TMode7Registers, Mode7Screen::Height>;

// A point of the plane in 1/256 pixels.
struct TPlanePosition {
    int X = 0;
    int Y = 0;
};

// Where the console starts picture row `row` (0 to 223; TError of kind Range otherwise) on the plane,
// exactly as its fixed-point arithmetic does; column x of the row lies x * A and x * C further on.
TPlanePosition Mode7LineStart(const TMode7Registers& r, int row);

// Draws one frame of the workspace's Tilemap and Tiles through the lines' registers into pixels
// (row-major, 256 per row). Allocates nothing.
void RenderMode7(const TMode7Data& data, const TMode7Lines& lines, TScreenOver over,
                 std::span<std::uint8_t, Mode7Screen::PixelCount> pixels);

// The same into a 256 x 224 picture with the workspace palette. The picture is resized only when it
// has another size, so that drawing frame after frame into one picture allocates nothing.
void RenderMode7(const TMode7Data& data, const TMode7Lines& lines, TScreenOver over, TIndexedPicture& frame);

// The matrix as a game's HDMA tables hold it: all 224 A values, then all B, all C and all D, each
// a little-endian 16-bit word (1,792 bytes). One table per register, because each HDMA channel
// writes one register.
std::vector<std::uint8_t> EncodeMatrixTables(const TMode7Lines& lines);
