/*
 * Joins file access to the format conversions for the three data files. Each reader by path passes
 * the head of the file to its counterpart for bytes, which checks the size before it changes a
 * table. Loading leaves MapPicture and TileCount as they were, so the caller has to redraw the
 * picture or apply the palette afterwards.
 */
#include "FileIO.h"
#include "Mode7Formats.h"
#include "UMode7Data.h"

#include <algorithm>

// The conversions take spans of fixed size, so these checks tie the class's sizes to theirs at
// compile time.
static_assert(TMode7Data::VRAMFileSize == 2 * VRAMDataBytes);
static_assert(TMode7Data::TilemapFileSize == Mode7TableBytes &&
              TMode7Data::TileSlots * TMode7Data::TileBytes == Mode7TableBytes);
static_assert(TMode7Data::PaletteFileSize == 2 * std::tuple_size_v<TPalette>);

TLoadResult TMode7Data::ReadVRAMFile(const std::string& path) {
    return ReadVRAMBytes(ReadFileHead(path, VRAMFileSize).Bytes);
}

TLoadResult TMode7Data::ReadTilemapFile(const std::string& path) {
    return ReadTilemapBytes(ReadFileHead(path, TilemapFileSize).Bytes);
}

TLoadResult TMode7Data::ReadPaletteFile(const std::string& path) {
    return ReadPaletteBytes(ReadFileHead(path, PaletteFileSize).Bytes);
}

TLoadResult TMode7Data::ReadVRAMBytes(std::span<const std::uint8_t> bytes) {
    // The full 65,536 bytes are required although only the first half is decoded.
    if (bytes.size() < VRAMFileSize) return TLoadResult::FileTooSmall;
    DecodeVRAM(bytes.first<VRAMDataBytes>(), Tilemap, Tiles);
    return TLoadResult::Done;
}

TLoadResult TMode7Data::ReadTilemapBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < TilemapFileSize) return TLoadResult::FileTooSmall;
    std::copy_n(bytes.begin(), Tilemap.size(), Tilemap.begin());
    return TLoadResult::Done;
}

TLoadResult TMode7Data::ReadPaletteBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < PaletteFileSize) return TLoadResult::FileTooSmall;
    // The fixed-size head may be taken only after the check above.
    DecodePalette(bytes.first<PaletteFileSize>(), Palette);
    return TLoadResult::Done;
}

void TMode7Data::WriteVRAMFile(const std::string& path) const {
    // The image is complete before the call that replaces the file begins.
    ReplaceFileAtomically(path, EncodeVRAM(Tilemap, Tiles));
}

void TMode7Data::WriteTilemapFile(const std::string& path) const {
    ReplaceFileAtomically(path, Tilemap);
}

void TMode7Data::WritePaletteFile(const std::string& path) const {
    ReplaceFileAtomically(path, EncodePalette(Palette));
}
