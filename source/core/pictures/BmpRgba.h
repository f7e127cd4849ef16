#pragma once

#include "ByteSource.h"
#include "RgbaPicture.h"

#include <cstdint>
#include <span>

// Reads a BMP of any depth the reader knows (1, 4 and 8 bits through their colour table, 4 and 8
// bits also run-length compressed; 16, 24 and 32 bits, uncompressed or with colour masks, rows
// top-down or bottom-up) as true colour, kept to its top-left TRgbaPicture::MaxSide square. Only
// the rows kept are read, but for a compressed picture, whose stream is decoded once.
// Throws TError with a one-line message for a file that is broken or of a kind not read here:
// the reader's own errors, "Bitmap image is not valid" for an empty file, "BMP not supported: ..."
// for other compressions and depths, and "Stream read error" when the pixel data of an uncompressed
// picture end before the last pixel kept (a compressed stream that ends early leaves index 0).
TRgbaPicture ReadBmpRgba(TByteSource& source);
TRgbaPicture ReadBmpRgba(std::span<const std::uint8_t> bytes);
