#include "BmpReader.h"

#include "Error.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Header sizes from 13 to 39 bytes belong to no BMP variant that stores an indexed picture in a
// form we can read; sizes of 40 and more are the Windows headers (40, 52, 56, 108, 124) and the
// OS/2 2.x header (64), whose first 40 bytes share one layout.
constexpr std::uint32_t Os2InfoHeaderSize = 64;
// The largest header we know; of a longer one only this much is read, the rest is never used.
constexpr std::uint32_t LargestInfoHeader = 124;

constexpr std::uint32_t CompressionNone = 0;
// In a Windows header this is BI_BITFIELDS; the OS/2 64-byte header uses the same value for
// Huffman 1D coding.
constexpr std::uint32_t CompressionBitFields = 3;
constexpr std::uint32_t CompressionRle8 = 1;
constexpr std::uint32_t CompressionRle4 = 2;
// Colour masks with an alpha mask behind the 40-byte header.
constexpr std::uint32_t CompressionAlphaBitFields = 6;

// Rows are read together while they lie close, up to this many bytes at once.
constexpr std::size_t BlockBytes = 64 * 1024;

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

std::array<std::uint8_t, 256> IdentityMap() {
    std::array<std::uint8_t, 256> map{};
    for (int i = 0; i < 256; ++i)
        map[i] = static_cast<std::uint8_t>(i);
    return map;
}

} // namespace

TBmpReader::TBmpReader(std::span<const std::uint8_t> bytes) : Memory_(bytes), Source_(Memory_) {
    ReadHeaders();
}

TBmpReader::TBmpReader(TByteSource& source) : Memory_({}), Source_(source) {
    ReadHeaders();
}

void TBmpReader::ReadHeaders() {
    SetIndexMap(IdentityMap());
    std::array<std::uint8_t, FileHeaderSize + LargestInfoHeader> headBuffer;
    const std::span<const std::uint8_t> head(headBuffer.data(), Source_.ReadAt(0, headBuffer));
    // An empty file is an empty picture without a depth, which the caller refuses like any
    // other unusable depth rather than reporting a broken file.
    if (head.empty()) return;
    if (head.size() < FileHeaderSize) ThrowReadError();
    if (head[0] != 'B' || head[1] != 'M') ThrowNotValid();
    PixelOffset_ = ReadU32(head, 10);

    if (head.size() < FileHeaderSize + 4) ThrowReadError();
    const std::uint32_t headerSize = ReadU32(head, FileHeaderSize);
    if (headerSize < CoreHeaderSize || (headerSize > CoreHeaderSize && headerSize < InfoHeaderSize))
        ThrowNotValid();
    // 64-bit sum: a header size near 4 GiB must not wrap around.
    const std::uint64_t headerEnd = std::uint64_t{FileHeaderSize} + headerSize;
    // The first read may have come short of the header only where the file was cut meanwhile.
    if (!Source_.Holds(headerEnd) || head.size() < std::min<std::uint64_t>(headerEnd, headBuffer.size()))
        ThrowReadError();

    const std::size_t info = FileHeaderSize;
    std::uint16_t planes = 0;
    std::uint32_t compression = CompressionNone;
    std::uint32_t declaredColors = 0;
    if (headerSize == CoreHeaderSize) {
        // The core header's sizes are unsigned 16-bit, so its rows are always bottom-up.
        Width_ = ReadU16(head, info + 4);
        Height_ = ReadU16(head, info + 6);
        planes = ReadU16(head, info + 8);
        BitsPerPixel_ = ReadU16(head, info + 10);
    } else {
        Width_ = ReadI32(head, info + 4);
        const std::int32_t height = ReadI32(head, info + 8);
        planes = ReadU16(head, info + 12);
        BitsPerPixel_ = ReadU16(head, info + 14);
        compression = ReadU32(head, info + 16);
        declaredColors = ReadU32(head, info + 32);
        TopDown_ = height < 0;
        // Widened before negating: -2^31 has no positive 32-bit counterpart.
        Height_ = TopDown_ ? -static_cast<std::int64_t>(height) : height;
    }
    if (planes != 1 || Width_ <= 0 || Height_ == 0) ThrowNotValid();

    // Rows are padded to whole 32-bit words. Width < 2^31 and depth < 2^16 keep this below 2^64.
    RowStride_ =
        (static_cast<std::uint64_t>(Width_) * static_cast<std::uint64_t>(BitsPerPixel_) + 31) / 32 * 4;
    PlanRows(Height_, Width_);

    const bool indexedDepth = BitsPerPixel_ == 1 || BitsPerPixel_ == 4 || BitsPerPixel_ == 8;
    // Bit fields mean nothing for index pixels, so such a file is read as uncompressed; in the
    // OS/2 header the same value is Huffman coding, which we cannot decode.
    const bool uncompressed = compression == CompressionNone ||
                              (compression == CompressionBitFields && headerSize != Os2InfoHeaderSize);
    Indexed_ = indexedDepth && uncompressed;
    RunLength_ = headerSize != CoreHeaderSize && ((compression == CompressionRle8 && BitsPerPixel_ == 8) ||
                                                  (compression == CompressionRle4 && BitsPerPixel_ == 4));
    if (!Indexed_ && !RunLength_) {
        // Whatever stands in the way of reading the colours is reported by the true-colour
        // reading alone; the indexed import refuses such a file by its depth.
        TrueColour_ = ReadMasks(head, headerSize, compression);
        return;
    }

    const std::size_t entrySize = headerSize == CoreHeaderSize ? 3 : 4;
    if (RunLength_) {
        // The import refuses a compressed picture by its depth whatever its table holds, so a
        // table cut short only makes it a picture we do not read.
        const std::uint64_t count =
            std::min<std::uint64_t>(declaredColors == 0 ? 1u << BitsPerPixel_ : declaredColors, MaxColors);
        if (!Source_.Holds(headerEnd + count * entrySize)) {
            RunLength_ = false;
            Unsupported_ = "compressed or of another depth";
            return;
        }
    }
    ReadColorTable(headerEnd, entrySize, headerSize == CoreHeaderSize ? 0 : declaredColors);
}

void TBmpReader::ReadColorTable(std::uint64_t tableStart, std::size_t entrySize,
                                std::uint32_t declaredCount) {
    // A count of 0 means a full table for the depth. A count above 256 is cut to 256 before
    // anything is read: no 8-bit index reaches further, and the pixels are found through the
    // file header's offset, so whatever lies behind the 256th entry is never needed.
    std::uint32_t count = declaredCount == 0 ? 1u << BitsPerPixel_ : declaredCount;
    ColorCount_ = std::min<std::uint32_t>(count, MaxColors);

    std::array<std::uint8_t, MaxColors * 4> table;
    const std::size_t tableSize = ColorCount_ * entrySize;
    if (Source_.ReadAt(tableStart, std::span(table.data(), tableSize)) < tableSize) ThrowReadError();
    for (std::size_t i = 0; i < ColorCount_; ++i) {
        const std::size_t at = i * entrySize;
        Colors_[i] = TColorEntry{table[at], table[at + 1], table[at + 2], 0};
    }
}

bool TBmpReader::ReadMasks(std::span<const std::uint8_t> head, std::uint32_t headerSize,
                           std::uint32_t compression) {
    const bool withMasks = compression == CompressionBitFields || compression == CompressionAlphaBitFields;
    const bool depth = BitsPerPixel_ == 16 || BitsPerPixel_ == 32 || (BitsPerPixel_ == 24 && !withMasks);
    if (!depth || (compression != CompressionNone && !withMasks) || headerSize == CoreHeaderSize ||
        (withMasks && headerSize == Os2InfoHeaderSize)) {
        Unsupported_ = "compressed or of another depth";
        return false;
    }
    std::array<std::uint32_t, 4> masks{};
    if (!withMasks) {
        // Without masks: 5 bits a colour in 16 bits, a byte a colour in 24 and 32 bits (the
        // fourth byte of 32 is unused, not alpha).
        masks = BitsPerPixel_ == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                                    : std::array<std::uint32_t, 4>{0xFF0000, 0x00FF00, 0x0000FF, 0};
    } else if (headerSize >= 52) {
        // Newer headers hold the masks themselves, alpha from 56 bytes on.
        for (int c = 0; c < 3; ++c)
            masks[c] = ReadU32(head, FileHeaderSize + 40 + 4 * c);
        if (headerSize >= 56) masks[3] = ReadU32(head, FileHeaderSize + 52);
    } else {
        // Behind the 40-byte header: three masks, or four with alpha.
        const std::size_t count = compression == CompressionAlphaBitFields ? 4 : 3;
        std::array<std::uint8_t, 16> bytes{};
        if (Source_.ReadAt(FileHeaderSize + 40, std::span(bytes.data(), 4 * count)) < 4 * count) {
            Unsupported_ = "colour masks missing";
            return false;
        }
        for (std::size_t c = 0; c < count; ++c)
            masks[c] = ReadU32(bytes, 4 * c);
    }
    for (std::size_t c = 0; c < masks.size(); ++c) {
        TChannel& channel = Channels_[c];
        channel.Mask = masks[c];
        if (masks[c] == 0) continue;
        channel.Shift = std::countr_zero(masks[c]);
        channel.Max = masks[c] >> channel.Shift;
        // A mask with a gap has no meaningful value range.
        if ((channel.Max & (channel.Max + 1)) != 0) {
            Unsupported_ = "colour mask not contiguous";
            return false;
        }
    }
    return true;
}

void TBmpReader::PlanRows(std::int64_t rows, std::int64_t pixels) {
    rows = std::clamp<std::int64_t>(rows, 1, std::max<std::int64_t>(Height_, 1));
    pixels = std::clamp<std::int64_t>(pixels, 0, Width_);
    const auto height = static_cast<std::uint64_t>(Height_);
    PlanFirst_ = TopDown_ ? 0 : height - static_cast<std::uint64_t>(rows);
    PlanLast_ = TopDown_ ? static_cast<std::uint64_t>(rows) - 1 : height - 1;
    PlanBytes_ = (static_cast<std::uint64_t>(pixels) * static_cast<std::uint64_t>(BitsPerPixel_) + 7) / 8;
}

bool TBmpReader::HoldsPlannedRows() const {
    // The last planned row in file order ends furthest in.
    std::uint64_t end = 0;
    return !__builtin_mul_overflow(PlanLast_, RowStride_, &end) &&
           !__builtin_add_overflow(end, PixelOffset_, &end) &&
           !__builtin_add_overflow(end, PlanBytes_, &end) && Source_.Holds(end);
}

void TBmpReader::SetIndexMap(const std::array<std::uint8_t, 256>& map) {
    Map_ = map;
    IdentityMap_ = map == IdentityMap();
    for (int b = 0; b < 256; ++b) {
        Unpack4_[b] = {map[b >> 4], map[b & 0x0F]};
        for (int k = 0; k < 8; ++k)
            Unpack1_[b][k] = map[b >> (7 - k) & 1];
    }
}

std::span<const std::uint8_t> TBmpReader::RowBytes(std::int64_t y, std::size_t count) const {
    // Where the row starts in the file; a sum that overflows lies beyond any file.
    const auto stored = static_cast<std::uint64_t>(TopDown_ ? y : Height_ - 1 - y);
    std::uint64_t rowStart = 0;
    if (__builtin_mul_overflow(stored, RowStride_, &rowStart) ||
        __builtin_add_overflow(rowStart, PixelOffset_, &rowStart))
        return {};
    // Compared without a sum that could wrap around for a row near 2^64.
    if (rowStart >= BlockStart_ && rowStart - BlockStart_ <= BlockAsked_ &&
        count <= BlockAsked_ - (rowStart - BlockStart_)) {
        const std::size_t at = rowStart - BlockStart_;
        return {Block_.get() + at, at >= BlockHeld_ ? 0 : std::min(count, BlockHeld_ - at)};
    }

    // Read the planned rows that follow in reading order along with this one while they lie close
    // (little padding between the parts used); otherwise this row's bytes alone.
    std::uint64_t start = rowStart;
    std::uint64_t size = count;
    const bool planned = stored >= PlanFirst_ && stored <= PlanLast_;
    const std::uint64_t rowBytes = std::max<std::uint64_t>(count, PlanBytes_);
    if (planned && rowBytes <= BlockBytes && RowStride_ <= 2 * rowBytes + 64) {
        const std::uint64_t more = (BlockBytes - rowBytes) / RowStride_;
        const std::uint64_t first = TopDown_ ? stored : std::max(PlanFirst_, stored - std::min(stored, more));
        const std::uint64_t last = TopDown_ ? std::min(PlanLast_, stored + more) : stored;
        // first <= stored, so its start does not overflow where the row's did not.
        start = PixelOffset_ + first * RowStride_;
        size = (last - first) * RowStride_ + rowBytes;
        if (start + size < start) {
            start = rowStart;
            size = count;
        }
    }
    if (BlockCapacity_ < size) {
        Block_.reset(new std::uint8_t[size]);
        BlockCapacity_ = size;
    }
    BlockStart_ = start;
    BlockAsked_ = size;
    BlockHeld_ = Source_.ReadAt(start, std::span(Block_.get(), size));
    const std::size_t at = rowStart - start;
    return {Block_.get() + at, at >= BlockHeld_ ? 0 : std::min(count, BlockHeld_ - at)};
}

void TBmpReader::ReadRow(std::int64_t y, std::span<std::uint8_t> out) const {
    const std::uint8_t blank = Map_[0];
    if (!Indexed_ || y < 0 || y >= Height_) {
        std::fill(out.begin(), out.end(), blank);
        return;
    }
    const std::size_t count = std::min<std::uint64_t>(out.size(), static_cast<std::uint64_t>(Width_));
    std::uint8_t* to = out.data();
    std::size_t done = 0;
    switch (BitsPerPixel_) {
    case 8: {
        const std::span<const std::uint8_t> row = RowBytes(y, count);
        done = row.size();
        if (IdentityMap_) {
            std::memcpy(to, row.data(), done);
        } else {
            for (std::size_t x = 0; x < done; ++x)
                to[x] = Map_[row[x]];
        }
        break;
    }
    case 4: {
        const std::span<const std::uint8_t> row = RowBytes(y, (count + 1) / 2);
        done = std::min(count, row.size() * 2);
        std::size_t i = 0;
        // Four bytes a round: the loop's own cost is most of the work for so small a step.
        for (; i + 4 <= done / 2; i += 4) {
            std::memcpy(to + 2 * i, Unpack4_[row[i]].data(), 2);
            std::memcpy(to + 2 * i + 2, Unpack4_[row[i + 1]].data(), 2);
            std::memcpy(to + 2 * i + 4, Unpack4_[row[i + 2]].data(), 2);
            std::memcpy(to + 2 * i + 6, Unpack4_[row[i + 3]].data(), 2);
        }
        for (; i < done / 2; ++i)
            std::memcpy(to + 2 * i, Unpack4_[row[i]].data(), 2);
        if (done % 2 != 0) to[done - 1] = Unpack4_[row[done / 2]][0];
        break;
    }
    case 1: {
        const std::span<const std::uint8_t> row = RowBytes(y, (count + 7) / 8);
        done = std::min(count, row.size() * 8);
        for (std::size_t i = 0; i < done / 8; ++i)
            std::memcpy(to + 8 * i, Unpack1_[row[i]].data(), 8);
        if (done % 8 != 0) std::memcpy(to + done / 8 * 8, Unpack1_[row[done / 8]].data(), done % 8);
        break;
    }
    default:
        break;
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), blank);
}

bool TBmpReader::ReadRowRgba(std::int64_t y, std::span<std::uint8_t> out) const {
    if (!TrueColour_ || y < 0 || y >= Height_) return false;
    const std::size_t count = std::min<std::uint64_t>(out.size() / 4, static_cast<std::uint64_t>(Width_));
    const std::size_t pixelBytes = static_cast<std::size_t>(BitsPerPixel_) / 8;
    const std::span<const std::uint8_t> row = RowBytes(y, count * pixelBytes);
    if (row.size() < count * pixelBytes) return false;

    const auto scaled = [](const TChannel& channel, std::uint32_t value) {
        if (channel.Max == 0) return std::uint32_t{0};
        const std::uint64_t part = (value & channel.Mask) >> channel.Shift;
        return static_cast<std::uint32_t>((part * 255 + channel.Max / 2) / channel.Max);
    };
    for (std::size_t x = 0; x < count; ++x) {
        const std::uint8_t* p = row.data() + x * pixelBytes;
        std::uint8_t* to = out.data() + 4 * x;
        if (BitsPerPixel_ == 24) {
            to[0] = p[2];
            to[1] = p[1];
            to[2] = p[0];
            to[3] = 255;
            continue;
        }
        const std::uint32_t value =
            BitsPerPixel_ == 16 ? static_cast<std::uint32_t>(p[0] | p[1] << 8) : ReadU32({p, 4}, 0);
        std::uint32_t rgb[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = scaled(Channels_[c], value);
        const std::uint32_t alpha = Channels_[3].Max == 0 ? 255 : scaled(Channels_[3], value);
        for (int c = 0; c < 3; ++c)
            to[c] = static_cast<std::uint8_t>((rgb[c] * alpha + 127) / 255);
        to[3] = alpha == 0 ? 0 : 255;
    }
    return true;
}

void TBmpReader::ReadRunLength(std::int64_t columns, std::int64_t rows, std::span<std::uint8_t> out) const {
    std::fill(out.begin(), out.end(), Map_[0]);
    columns = std::clamp<std::int64_t>(columns, 0, Width_);
    rows = std::clamp<std::int64_t>(rows, 0, Height_);
    if (!RunLength_ || columns == 0 || rows == 0 || out.size() < std::uint64_t(columns) * std::uint64_t(rows))
        return;
    // The stream, read in blocks; next() is false once it ends.
    std::vector<std::uint8_t> block(BlockBytes);
    std::uint64_t blockStart = PixelOffset_;
    std::size_t held = 0, at = 0;
    const auto next = [&](std::uint8_t& byte) {
        if (at == held) {
            if (blockStart + held < blockStart) return false;
            blockStart += held;
            held = Source_.ReadAt(blockStart, block);
            at = 0;
            if (held == 0) return false;
        }
        byte = block[at++];
        return true;
    };
    const bool four = BitsPerPixel_ == 4;
    const auto height = static_cast<std::uint64_t>(Height_);
    std::uint64_t line = 0, x = 0; // in stream order: line 0 is the bottom row unless top-down
    std::uint8_t* row = nullptr;   // the output row of line, or null when it is not asked for
    const auto seek = [&] {
        row = nullptr;
        if (line >= height) return;
        const std::uint64_t y = TopDown_ ? line : height - 1 - line;
        if (y < static_cast<std::uint64_t>(rows)) row = out.data() + y * static_cast<std::uint64_t>(columns);
    };
    const auto put = [&](std::uint8_t index) {
        if (row && x < static_cast<std::uint64_t>(columns)) row[x] = Map_[index];
        ++x;
    };
    seek();
    std::uint8_t count = 0, value = 0;
    while (line < height && next(count) && next(value)) {
        if (count > 0) {
            // A run: one index, or two alternating ones in RLE4.
            if (!row || x >= static_cast<std::uint64_t>(columns)) {
                x += count;
                continue;
            }
            for (int i = 0; i < count; ++i)
                put(four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            continue;
        }
        if (value == 0) { // end of line
            ++line;
            x = 0;
            seek();
        } else if (value == 1) { // end of picture
            break;
        } else if (value == 2) { // delta: right and up
            std::uint8_t dx = 0, dy = 0;
            if (!next(dx) || !next(dy)) break;
            x += dx;
            line += dy;
            if (dy > 0) seek();
        } else { // literal indices, padded to a 16-bit boundary
            const int bytes = four ? (value + 1) / 2 : value;
            std::uint8_t byte = 0;
            for (int i = 0; i < bytes; ++i) {
                if (!next(byte)) return;
                if (four) {
                    put(byte >> 4);
                    if (2 * i + 1 < value) put(byte & 0x0F);
                } else {
                    put(byte);
                }
            }
            if (bytes % 2 != 0 && !next(byte)) return;
        }
    }
}
