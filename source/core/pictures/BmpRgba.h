#pragma once

#include "ByteSource.h"
#include "RgbaPicture.h"

#include <cstdint>
#include <span>

// Reads a BMP of any depth the reader knows (1, 4 and 8 bits through their colour table; 16, 24
// and 32 bits, uncompressed or with colour masks, rows top-down or bottom-up) as true colour, kept
// to its top-left TRgbaPicture::MaxSide square. Only the rows kept are read.
// Throws TError with a one-line message for a file that is broken or of a kind not read here:
// the reader's own errors, "Bitmap image is not valid" for an empty file, "BMP not supported: ..."
// for compressed pictures and other depths, and "Stream read error" when the pixel data end
// before the last pixel kept.
TRgbaPicture ReadBmpRgba(TByteSource& source);
TRgbaPicture ReadBmpRgba(std::span<const std::uint8_t> bytes);
