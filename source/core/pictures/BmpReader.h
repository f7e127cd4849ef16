#pragma once

#include "ByteSource.h"
#include "IndexedPicture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Reads a Windows bitmap by offset from a byte source. Nothing in a header is trusted: every field
// is checked before use, and the work done is bounded by the pixels that are asked for, never by
// the sizes that the header claims: only the headers, the colour table and the asked rows are read.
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
//                                                 is read, but for RLE8 and RLE4; the caller
//                                                 refuses it)
//   colour table passes the end               -> "Stream read error"
// Pixel data that end early are not an error: see ReadRow.
//
// Pictures of 16, 24 and 32 bits (uncompressed or with colour masks) are not indexed; for them
// IsTrueColour() tells whether ReadRowRgba can read them, after the same header checks.
class TBmpReader {
  public:
    static constexpr std::size_t FileHeaderSize = 14;
    static constexpr std::uint32_t CoreHeaderSize = 12;
    static constexpr std::uint32_t InfoHeaderSize = 40;
    static constexpr int MaxColors = 256;

    explicit TBmpReader(TByteSource& source);
    explicit TBmpReader(std::span<const std::uint8_t> bytes);
    // The reader keeps a view of the bytes, so they must outlive it.
    explicit TBmpReader(std::vector<std::uint8_t>&&) = delete;
    TBmpReader(const TBmpReader&) = delete;
    TBmpReader& operator=(const TBmpReader&) = delete;

    // The depth that the header gives; 0 for an empty file.
    int BitsPerPixel() const noexcept { return BitsPerPixel_; }
    // Whether the pixels are uncompressed colour indices of 1, 4 or 8 bits. Only such pictures
    // have a colour table and rows to read.
    bool IsIndexed() const noexcept { return Indexed_; }
    // Whether the pixels are colours of 16, 24 or 32 bits that ReadRowRgba reads.
    bool IsTrueColour() const noexcept { return TrueColour_; }
    // Whether the pixels are run-length compressed colour indices (RLE8 of 8 bits, RLE4 of 4), as
    // paint programs write them. Such a picture has a colour table but no rows to read by offset:
    // ReadRunLength decodes it. It is neither indexed nor true colour.
    bool IsRunLength() const noexcept { return RunLength_; }
    // Why a picture is neither indexed nor true colour, in a few words; empty when it is either.
    const char* Unsupported() const noexcept { return Unsupported_; }

    // Picture size in pixels, both positive for an indexed or true-colour picture.
    std::int64_t Width() const noexcept { return Width_; }
    std::int64_t Height() const noexcept { return Height_; }

    // The colour table as the file gives it, reserved bytes zero: the header's colour count
    // (2, 16 or 256 for a count of 0), at most MaxColors entries.
    std::span<const TColorEntry> ColorTable() const noexcept { return {Colors_.data(), ColorCount_}; }

    // Says that only the first pixels of rows 0 to rows - 1 will be read, so that rows are read
    // together where the file keeps them close, and nothing else. Without it any row may be read.
    void PlanRows(std::int64_t rows, std::int64_t pixels);
    // Whether the bytes reach every pixel of the planned rows.
    bool HoldsPlannedRows() const;

    // Colour indices are written through map (a file's index i as map[i]); the identity unless
    // set. 1- and 4-bit rows are unpacked by a table built here, several pixels a byte.
    void SetIndexMap(const std::array<std::uint8_t, 256>& map);

    // Writes the colour indices of the first out.size() pixels of row y (0 = top row) into out,
    // one byte per pixel. out.size() must not exceed Width() and y must be below Height().
    // Pixels that the bytes do not reach read as index 0, as if the file went on with zero bytes.
    void ReadRow(std::int64_t y, std::span<std::uint8_t> out) const;

    // For a run-length picture: decodes the stream once, from the pixel offset on, and writes the
    // first columns pixels of rows 0 to rows - 1 (0 = top row) into out, row after row (out.size()
    // is columns x rows, columns at most Width(), rows at most Height()). Pixels that the stream
    // skips (end of line, delta, an early end) read as index 0; runs past the row's end are
    // dropped. The work is bounded by the stream's bytes, whatever the header claims.
    void ReadRunLength(std::int64_t columns, std::int64_t rows, std::span<std::uint8_t> out) const;

    // For a true-colour picture: the first out.size() / 4 pixels of row y as red, green, blue and
    // alpha. Alpha is 255 for a file without an alpha mask; partial alpha is laid over black, and
    // a fully transparent pixel is black with alpha 0. Returns false when the bytes end inside
    // these pixels.
    bool ReadRowRgba(std::int64_t y, std::span<std::uint8_t> out) const;

  private:
    struct TChannel {
        std::uint32_t Mask = 0;
        int Shift = 0;
        std::uint32_t Max = 0; // the mask's value range, 0 for a channel the file does not have
    };

    void ReadHeaders();
    void ReadColorTable(std::uint64_t tableStart, std::size_t entrySize, std::uint32_t declaredCount);
    bool ReadMasks(std::span<const std::uint8_t> head, std::uint32_t headerSize, std::uint32_t compression);
    // The bytes of row y's first count bytes: a view into the block, and how many of them the
    // file holds.
    std::span<const std::uint8_t> RowBytes(std::int64_t y, std::size_t count) const;

    TMemorySource Memory_;
    TByteSource& Source_;
    int BitsPerPixel_ = 0;
    bool Indexed_ = false;
    bool TrueColour_ = false;
    bool RunLength_ = false;
    const char* Unsupported_ = "";
    bool TopDown_ = false;
    std::int64_t Width_ = 0;
    std::int64_t Height_ = 0;
    std::uint64_t PixelOffset_ = 0;
    std::uint64_t RowStride_ = 0;
    std::array<TColorEntry, MaxColors> Colors_{};
    std::size_t ColorCount_ = 0;
    std::array<TChannel, 4> Channels_{}; // red, green, blue, alpha

    std::array<std::uint8_t, 256> Map_{};
    std::array<std::array<std::uint8_t, 8>, 256> Unpack1_{}; // a byte of a 1-bit row as its 8 pixels
    std::array<std::array<std::uint8_t, 2>, 256> Unpack4_{}; // a byte of a 4-bit row as its 2 pixels
    bool IdentityMap_ = true;

    // Rows planned: stored rows [PlanFirst_, PlanLast_], their first PlanBytes_ bytes.
    std::uint64_t PlanFirst_ = 0;
    std::uint64_t PlanLast_ = 0;
    std::uint64_t PlanBytes_ = 0;

    // The last bytes read: file offsets [BlockStart_, BlockStart_ + BlockAsked_), of which the
    // first BlockHeld_ were in the file.
    mutable std::unique_ptr<std::uint8_t[]> Block_;
    mutable std::size_t BlockCapacity_ = 0;
    mutable std::uint64_t BlockStart_ = 0;
    mutable std::size_t BlockAsked_ = 0;
    mutable std::size_t BlockHeld_ = 0;
};
