#include "BmpReader.h"

#include "Error.h"

#include <algorithm>
#include <cstring>

namespace {

// Header sizes from 13 to 39 bytes belong to no BMP variant that stores an indexed picture in a
// form we can read; sizes of 40 and more are the Windows headers (40, 52, 56, 108, 124) and the
// OS/2 2.x header (64), whose first 40 bytes share one layout.
constexpr std::uint32_t Os2InfoHeaderSize = 64;

constexpr std::uint32_t CompressionNone = 0;
// In a Windows header this is BI_BITFIELDS; the OS/2 64-byte header uses the same value for
// Huffman 1D coding.
constexpr std::uint32_t CompressionBitFields = 3;

[[noreturn]] void ThrowNotValid() {
    throw TError(ErrorKind::InvalidGraphic, "Bitmap image is not valid");
}
[[noreturn]] void ThrowReadError() {
    throw TError(ErrorKind::Read, "Stream read error");
}

std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::int32_t ReadI32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::int32_t>(ReadU32(bytes, at));
}

} // namespace

TBmpReader::TBmpReader(std::span<const std::uint8_t> bytes) : Bytes_(bytes) {
    // An empty file is an empty picture without a depth, which the caller refuses like any
    // other unusable depth rather than reporting a broken file.
    if (bytes.empty()) return;
    if (bytes.size() < FileHeaderSize) ThrowReadError();
    if (bytes[0] != 'B' || bytes[1] != 'M') ThrowNotValid();
    PixelOffset_ = ReadU32(bytes, 10);

    if (bytes.size() < FileHeaderSize + 4) ThrowReadError();
    const std::uint32_t headerSize = ReadU32(bytes, FileHeaderSize);
    if (headerSize < CoreHeaderSize || (headerSize > CoreHeaderSize && headerSize < InfoHeaderSize))
        ThrowNotValid();
    // 64-bit sum: a header size near 4 GiB must not wrap around.
    const std::uint64_t headerEnd = std::uint64_t{FileHeaderSize} + headerSize;
    if (bytes.size() < headerEnd) ThrowReadError();

    const std::size_t info = FileHeaderSize;
    std::uint16_t planes = 0;
    std::uint32_t compression = CompressionNone;
    std::uint32_t declaredColors = 0;
    if (headerSize == CoreHeaderSize) {
        // The core header's sizes are unsigned 16-bit, so its rows are always bottom-up.
        Width_ = ReadU16(bytes, info + 4);
        Height_ = ReadU16(bytes, info + 6);
        planes = ReadU16(bytes, info + 8);
        BitsPerPixel_ = ReadU16(bytes, info + 10);
    } else {
        Width_ = ReadI32(bytes, info + 4);
        const std::int32_t height = ReadI32(bytes, info + 8);
        planes = ReadU16(bytes, info + 12);
        BitsPerPixel_ = ReadU16(bytes, info + 14);
        compression = ReadU32(bytes, info + 16);
        declaredColors = ReadU32(bytes, info + 32);
        TopDown_ = height < 0;
        // Widened before negating: -2^31 has no positive 32-bit counterpart.
        Height_ = TopDown_ ? -static_cast<std::int64_t>(height) : height;
    }
    if (planes != 1 || Width_ <= 0 || Height_ == 0) ThrowNotValid();

    const bool indexedDepth = BitsPerPixel_ == 1 || BitsPerPixel_ == 4 || BitsPerPixel_ == 8;
    // Bit fields mean nothing for index pixels, so such a file is read as uncompressed; in the
    // OS/2 header the same value is Huffman coding, which we cannot decode.
    const bool uncompressed = compression == CompressionNone ||
                              (compression == CompressionBitFields && headerSize != Os2InfoHeaderSize);
    Indexed_ = indexedDepth && uncompressed;
    if (!Indexed_) return;

    // Rows are padded to whole 32-bit words. Width < 2^31 and depth <= 8 keep this far below 2^64.
    RowStride_ =
        (static_cast<std::uint64_t>(Width_) * static_cast<std::uint64_t>(BitsPerPixel_) + 31) / 32 * 4;

    const std::size_t entrySize = headerSize == CoreHeaderSize ? 3 : 4;
    ReadColorTable(static_cast<std::size_t>(headerEnd), entrySize,
                   headerSize == CoreHeaderSize ? 0 : declaredColors);
}

void TBmpReader::ReadColorTable(std::size_t tableStart, std::size_t entrySize, std::uint32_t declaredCount) {
    // A count of 0 means a full table for the depth. A count above 256 is cut to 256 before
    // anything is read: no 8-bit index reaches further, and the pixels are found through the
    // file header's offset, so whatever lies behind the 256th entry is never needed.
    std::uint32_t count = declaredCount == 0 ? 1u << BitsPerPixel_ : declaredCount;
    ColorCount_ = std::min<std::uint32_t>(count, MaxColors);

    const std::size_t tableSize = ColorCount_ * entrySize;
    if (Bytes_.size() - tableStart < tableSize) ThrowReadError();
    for (std::size_t i = 0; i < ColorCount_; ++i) {
        const std::size_t at = tableStart + i * entrySize;
        Colors_[i] = TColorEntry{Bytes_[at], Bytes_[at + 1], Bytes_[at + 2], 0};
    }
}

void TBmpReader::ReadRow(std::int64_t y, std::span<std::uint8_t> out) const {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    if (!Indexed_ || y < 0 || y >= Height_) return;

    // Where the row starts in the file; a sum that overflows lies beyond any file.
    const auto storedRow = static_cast<std::uint64_t>(TopDown_ ? y : Height_ - 1 - y);
    std::uint64_t rowStart = 0;
    if (__builtin_mul_overflow(storedRow, RowStride_, &rowStart) ||
        __builtin_add_overflow(rowStart, PixelOffset_, &rowStart) || rowStart >= Bytes_.size())
        return;
    const std::uint8_t* row = Bytes_.data() + rowStart;
    // Bytes of this row that the file still holds (the row may run into the file's end).
    const std::size_t available = std::min<std::uint64_t>(Bytes_.size() - rowStart, RowStride_);

    const std::size_t count = std::min<std::uint64_t>(out.size(), static_cast<std::uint64_t>(Width_));
    switch (BitsPerPixel_) {
    case 8:
        std::memcpy(out.data(), row, std::min(count, available));
        break;
    case 4: {
        const std::size_t whole = std::min(count, available * 2);
        for (std::size_t x = 0; x < whole; ++x)
            out[x] = static_cast<std::uint8_t>(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
        break;
    }
    case 1: {
        const std::size_t whole = std::min(count, available * 8);
        for (std::size_t x = 0; x < whole; ++x)
            out[x] = static_cast<std::uint8_t>(row[x / 8] >> (7 - x % 8) & 1);
        break;
    }
    default:
        break;
    }
}
