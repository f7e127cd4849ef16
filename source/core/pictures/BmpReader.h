#pragma once

#include "IndexedPicture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Reads a Windows bitmap from bytes in memory. Nothing in a header is trusted: every field is
// checked before use, and the work done is bounded by the pixels that are asked for, never by the
// sizes that the header claims.
//
// The constructor reads the headers and, for an indexed picture, its colour table. It throws
// TError "Stream read error" (ErrorKind::Read) when the bytes end inside the headers or the colour
// table, and "Bitmap image is not valid" (ErrorKind::InvalidGraphic) for a malformed header.
// Checks, in this order:
//   0 bytes                                   -> an empty picture: depth 0, not indexed
//   1 to 13 bytes                             -> "Stream read error"
//   first two bytes not "BM"                  -> "Bitmap image is not valid"
//   no room for the information header's size -> "Stream read error"
//   that size below 12 or from 13 to 39       -> "Bitmap image is not valid"
//   the information header passes the end     -> "Stream read error"
//   planes not 1, width not positive, height 0 -> "Bitmap image is not valid"
//   depth other than 1, 4, 8 or compressed    -> a picture that is not indexed (no colour table
//                                                 is read; the caller refuses it)
//   colour table passes the end               -> "Stream read error"
// Pixel data that end early are not an error: see ReadRow.
class TBmpReader {
  public:
    static constexpr std::size_t FileHeaderSize = 14;
    static constexpr std::uint32_t CoreHeaderSize = 12;
    static constexpr std::uint32_t InfoHeaderSize = 40;
    static constexpr int MaxColors = 256;

    explicit TBmpReader(std::span<const std::uint8_t> bytes);
    // The reader keeps a view of the bytes, so they must outlive it.
    explicit TBmpReader(std::vector<std::uint8_t>&&) = delete;

    // The depth that the header gives; 0 for an empty file.
    int BitsPerPixel() const noexcept { return BitsPerPixel_; }
    // Whether the pixels are uncompressed colour indices of 1, 4 or 8 bits. Only such pictures
    // have a colour table and rows to read.
    bool IsIndexed() const noexcept { return Indexed_; }

    // Picture size in pixels, both positive for an indexed picture.
    std::int64_t Width() const noexcept { return Width_; }
    std::int64_t Height() const noexcept { return Height_; }

    // The colour table as the file gives it, reserved bytes zero: the header's colour count
    // (2, 16 or 256 for a count of 0), at most MaxColors entries.
    std::span<const TColorEntry> ColorTable() const noexcept { return {Colors_.data(), ColorCount_}; }

    // Writes the colour indices of the first out.size() pixels of row y (0 = top row) into out,
    // one byte per pixel. out.size() must not exceed Width() and y must be below Height().
    // Pixels that the bytes do not reach read as index 0, as if the file went on with zero bytes.
    void ReadRow(std::int64_t y, std::span<std::uint8_t> out) const;

  private:
    void ReadColorTable(std::size_t tableStart, std::size_t entrySize, std::uint32_t declaredCount);

    std::span<const std::uint8_t> Bytes_;
    int BitsPerPixel_ = 0;
    bool Indexed_ = false;
    bool TopDown_ = false;
    std::int64_t Width_ = 0;
    std::int64_t Height_ = 0;
    std::uint64_t PixelOffset_ = 0;
    std::uint64_t RowStride_ = 0;
    std::array<TColorEntry, MaxColors> Colors_{};
    std::size_t ColorCount_ = 0;
};
