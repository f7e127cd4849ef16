#pragma once

#include "ByteSource.h"
#include "IndexedPicture.h"
#include "RgbaPicture.h"

#include <cstdint>
#include <span>
#include <vector>

// PNG pictures read by offset from a byte source (or from bytes in memory), decoded row by row so
// that only the top-left TRgbaPicture::MaxSide x MaxSide pixels ever take memory, however large
// the file says it is. The decoder reads only as far into the file as the kept rows need.
// A file that cannot be read throws TError (ErrorKind::InvalidGraphic) with a one-line message
// that starts with "PNG picture"; a stream that goes on past its source's bound throws TError
// (ErrorKind::Read) "file too large".

// The most decoding a picture may ask for, so that a small file that declares a huge picture is
// refused at once instead of keeping the program busy: the scanline bytes inflated for the rows
// that must be decoded, the bytes the decoder writes for them, and a fixed cost per pixel and per
// row. A picture that is not interlaced needs only its kept rows; an interlaced one must be decoded
// through six of its seven passes before the last pass reaches the kept rows, so about half of it
// whole.
inline constexpr std::uint64_t MaxPngDecodeBytes = std::uint64_t{512} << 20;

// Whether bytes start with the PNG signature.
bool IsPng(std::span<const std::uint8_t> bytes);

// The decoding a picture of this header asks for, in MaxPngDecodeBytes' units. bitsPerPixel is
// the file's, outBytesPerPixel what the decoder writes per pixel (0 when it hands over the file's
// own packed pixels).
std::uint64_t PngDecodeCost(std::uint32_t width, std::uint32_t height, bool interlaced, int bitsPerPixel,
                            int outBytesPerPixel);

// Any colour type and depth, interlaced or not. Sixteen-bit channels are rounded to eight bits;
// partial alpha (an alpha channel or a tRNS chunk) is composited over black; a fully transparent
// pixel is black with alpha 0.
TRgbaPicture ReadPngRgba(TByteSource& source);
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
bool ReadIndexedPng(TByteSource& source, TIndexedPng& out);
bool ReadIndexedPng(std::span<const std::uint8_t> bytes, TIndexedPng& out);
