#include "FileIO.h"
#include "Mode7Formats.h"
#include "UMode7Data.h"

#include <algorithm>
#include <optional>

static_assert(TMode7Data::VRAMFileSize == 2 * VRAMDataBytes);
static_assert(TMode7Data::TilemapFileSize == Mode7TableBytes &&
              TMode7Data::TileSlots * TMode7Data::TileBytes == Mode7TableBytes);
static_assert(TMode7Data::PaletteFileSize == 2 * std::tuple_size_v<TPalette>);

namespace {

// The first size bytes of the file, or nothing when the file is shorter. Only those bytes are
// read, so an oversized file costs no more than a proper one.
std::optional<std::vector<std::uint8_t>> ReadFirstBytes(const std::string& path, std::size_t size) {
    TFileHead head = ReadFileHead(path, size);
    if (head.Bytes.size() < size) return std::nullopt;
    return std::move(head.Bytes);
}

} // namespace

TLoadResult TMode7Data::ReadVRAMFile(const std::string& path) {
    auto bytes = ReadFirstBytes(path, VRAMFileSize);
    if (!bytes) return TLoadResult::FileTooSmall;
    DecodeVRAM(std::span(*bytes).first<VRAMDataBytes>(), Tilemap, Tiles);
    return TLoadResult::Done;
}

TLoadResult TMode7Data::ReadTilemapFile(const std::string& path) {
    auto bytes = ReadFirstBytes(path, TilemapFileSize);
    if (!bytes) return TLoadResult::FileTooSmall;
    std::copy_n(bytes->begin(), Tilemap.size(), Tilemap.begin());
    return TLoadResult::Done;
}

TLoadResult TMode7Data::ReadPaletteFile(const std::string& path) {
    auto bytes = ReadFirstBytes(path, PaletteFileSize);
    if (!bytes) return TLoadResult::FileTooSmall;
    DecodePalette(std::span(*bytes).first<PaletteFileSize>(), Palette);
    return TLoadResult::Done;
}

void TMode7Data::WriteVRAMFile(const std::string& path) const {
    ReplaceFileAtomically(path, EncodeVRAM(Tilemap, Tiles));
}

void TMode7Data::WriteTilemapFile(const std::string& path) const {
    ReplaceFileAtomically(path, Tilemap);
}

void TMode7Data::WritePaletteFile(const std::string& path) const {
    ReplaceFileAtomically(path, EncodePalette(Palette));
}
