#pragma once

#include "IndexedPicture.h"
#include "RgbaPicture.h"

#include <cstdint>
#include <span>
#include <vector>

// PNG pictures from bytes in memory, decoded row by row so that only the top-left
// TRgbaPicture::MaxSide x MaxSide pixels ever take memory, however large the file says it is.
// A file that cannot be read throws TError (ErrorKind::InvalidGraphic) with a one-line message
// that starts with "PNG picture".

// Whether bytes start with the PNG signature.
bool IsPng(std::span<const std::uint8_t> bytes);

// Any colour type and depth, interlaced or not. Sixteen-bit channels are rounded to eight bits;
// partial alpha (an alpha channel or a tRNS chunk) is composited over black; a fully transparent
// pixel is black with alpha 0.
TRgbaPicture ReadPngRgba(std::span<const std::uint8_t> bytes);

// The colour indices and palette of a palette PNG, as the file gives them.
struct TIndexedPng {
    int Width = 0;  // of the kept part
    int Height = 0; // of the kept part
    int BitsPerPixel = 0;
    TPalette Colors{}; // the PLTE entries, reserved bytes zero
    int ColorCount = 0;
    std::vector<std::uint8_t> Indices; // Width x Height, rows top first
};

// Whether the file is a palette PNG; other colour types give false and leave out untouched.
bool ReadIndexedPng(std::span<const std::uint8_t> bytes, TIndexedPng& out);
