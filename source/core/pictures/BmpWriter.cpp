/*
 * Serialises an indexed picture into one contiguous BMP image in memory, then passes the finished
 * bytes on to be written. The buffer starts out zeroed, so header fields, reserved bytes and row
 * padding that are not stored explicitly stay zero. The size check comes before the allocation,
 * and the later narrowing casts rely on it.
 */
#include "BmpWriter.h"

#include "Error.h"
#include "FileIO.h"

#include <cstring>
#include <limits>

namespace {

constexpr std::size_t FileHeaderBytes = 14;
constexpr std::size_t InfoHeaderBytes = 40;
constexpr std::size_t ColorTableBytes = 256 * 4;
constexpr std::size_t PixelOffset = FileHeaderBytes + InfoHeaderBytes + ColorTableBytes;

// Stores the low byte first whatever the host's byte order, and at need not be aligned.
void Put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

std::vector<std::uint8_t> EncodeBmp8(const TIndexedPicture& picture) {
    const std::size_t width = static_cast<std::size_t>(picture.Width());
    const std::size_t height = static_cast<std::size_t>(picture.Height());
    // Rounds up to a multiple of 4: width 5 gives 8, width 8 stays 8.
    const std::size_t stride = (width + 3) / 4 * 4;
    // Header fields are 32 bits wide; a picture too large for them cannot be a BMP.
    constexpr std::size_t limit = std::numeric_limits<std::int32_t>::max();
    // Dividing keeps the test itself from overflowing, and height > 0 guards the division. Headers
    // count towards the limit too.
    if (width > limit || height > limit || (height > 0 && stride > (limit - PixelOffset) / height))
        throw TError(ErrorKind::Overflow, "Integer overflow");
    const std::size_t pixelBytes = stride * height;

    std::vector<std::uint8_t> bytes(PixelOffset + pixelBytes, 0);
    std::uint8_t* file = bytes.data();
    file[0] = 'B';
    file[1] = 'M';
    Put32(file + 2, static_cast<std::uint32_t>(bytes.size()));
    Put32(file + 10, static_cast<std::uint32_t>(PixelOffset));

    std::uint8_t* info = file + FileHeaderBytes;
    Put32(info + 0, InfoHeaderBytes);
    Put32(info + 4, static_cast<std::uint32_t>(width));
    Put32(info + 8, static_cast<std::uint32_t>(height)); // positive: rows stored bottom first
    Put16(info + 12, 1);                                 // planes
    Put16(info + 14, 8);                                 // bits per pixel
    Put32(info + 16, 0);                                 // no compression
    Put32(info + 20, static_cast<std::uint32_t>(pixelBytes));
    Put32(info + 32, 256); // colours used

    std::uint8_t* table = info + InfoHeaderBytes;
    // The 256 entries of 4 bytes end exactly at PixelOffset.
    for (const TColorEntry& color : picture.ColorTable) {
        // The reserved byte must be zero in a file, whatever the picture carries.
        table[0] = color.Blue;
        table[1] = color.Green;
        table[2] = color.Red;
        table += 4;
    }

    std::uint8_t* rows = file + PixelOffset;
    if (width == 0) return bytes; // no pixel memory to copy from
    // With height 3, row 0 lands at 2 * stride and row 2 at 0.
    for (std::size_t y = 0; y < height; ++y)
        std::memcpy(rows + (height - 1 - y) * stride, picture.Row(static_cast<int>(y)), width);
    return bytes;
}

// Encoding finishes before the replacement starts, so an overflow error leaves path untouched.
void WriteBmpFile(const std::string& path, const TIndexedPicture& picture) {
    ReplaceFileAtomically(path, EncodeBmp8(picture));
}
