#pragma once

#include "ByteSource.h"
#include "RgbaPicture.h"

#include <cstdint>
#include <span>

// JPEG pictures through libjpeg-turbo: baseline, progressive and arithmetic-coded files; greyscale,
// YCbCr, RGB, CMYK and YCCK colour. The EXIF orientation turns the picture as a photo viewer shows
// it, and only the top-left TRgbaPicture::MaxSide x MaxSide pixels of the turned picture are kept.
// The file is read through the byte source in pieces, only as far as the kept rows need.
// A file that cannot be read throws TError (ErrorKind::InvalidGraphic) with a one-line message
// that starts with "JPEG picture"; a stream that goes on past its source's bound throws TError
// (ErrorKind::Read) "file too large".

// What a picture may cost before anything is decoded, so that a small file that declares a huge or
// endlessly refined picture is refused at once: a file of several scans keeps every coefficient
// of the picture until its last scan (two bytes each), and every scan passes over all of them.
inline constexpr std::uint64_t MaxJpegCoefficientBytes = std::uint64_t{48} << 20;
// Coefficients decoded in all, over every scan read: a single-scan file decodes each of the rows
// it reads once. Well under a second of decoding (bench/core_jpeg_bombs.cpp).
inline constexpr std::uint64_t MaxJpegDecodedCoefficients = std::uint64_t{1} << 28;

// Whether bytes start as every JPEG file does (start of image, then a marker).
bool IsJpeg(std::span<const std::uint8_t> bytes);

// The orientation (1 to 8) that an EXIF block (the APP1 marker's data, from "Exif\0\0" on) gives;
// 1 (as stored) when it gives none or a value out of range.
int JpegExifOrientation(std::span<const std::uint8_t> app1);

TRgbaPicture ReadJpegRgba(TByteSource& source);
TRgbaPicture ReadJpegRgba(std::span<const std::uint8_t> bytes);
