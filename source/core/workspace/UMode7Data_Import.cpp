#include "BmpReader.h"
#include "Error.h"
#include "FileIO.h"
#include "HalftonePalette.h"
#include "JpegReader.h"
#include "UMode7Data.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr TColorEntry Black{0, 0, 0, 0};

// The picture's colour table once it is brought to 8 bits per pixel, and where each colour index
// of the file lands in it.
struct TPictureColors {
    TPalette Table{};
    int Count = 0;
    std::array<std::uint8_t, 256> FromFileIndex{};
};

TPictureColors PictureColors(const TBmpReader& reader) {
    TPictureColors colors;
    const std::span<const TColorEntry> fileTable = reader.ColorTable();
    if (reader.BitsPerPixel() == 8) {
        std::copy(fileTable.begin(), fileTable.end(), colors.Table.begin());
        colors.Count = static_cast<int>(fileTable.size());
        for (int i = 0; i < 256; ++i)
            colors.FromFileIndex[i] = static_cast<std::uint8_t>(i);
        return colors;
    }
    // 1 and 4 bits: every pixel takes the nearest halftone colour; the file's own colours go.
    // An index past a short colour table has no colour of its own and is taken as black.
    colors.Table = HalftonePalette();
    colors.Count = 256;
    for (int i = 0; i < 1 << reader.BitsPerPixel(); ++i) {
        const TColorEntry colour = i < static_cast<int>(fileTable.size()) ? fileTable[i] : Black;
        colors.FromFileIndex[i] = NearestColorIndex(colors.Table, colour);
    }
    return colors;
}

std::uint32_t ColourKey(TColorEntry colour) {
    return static_cast<std::uint32_t>(colour.Red) << 16 | static_cast<std::uint32_t>(colour.Green) << 8 |
           colour.Blue;
}

// For each index below count, the first index of palette that holds the same colour, so that
// a colour found at several indices is always drawn with the lowest of them. Indices from count
// on have no colour from the picture and are kept as they are.
std::array<std::uint8_t, 256> FirstIndexOfEachColour(const TPalette& palette, int count) {
    std::array<std::uint8_t, 256> first{};
    for (int i = 0; i < 256; ++i)
        first[i] = static_cast<std::uint8_t>(i);
    // Sorting colour-then-index puts the first index of each colour at the head of its run.
    std::array<std::uint32_t, 256> keyed{};
    for (int i = 0; i < count; ++i)
        keyed[i] = ColourKey(palette[i]) << 8 | static_cast<std::uint32_t>(i);
    std::sort(keyed.begin(), keyed.begin() + count);
    for (int k = 1; k < count; ++k) {
        if (keyed[k] >> 8 == keyed[k - 1] >> 8) first[keyed[k] & 0xFF] = first[keyed[k - 1] & 0xFF];
    }
    return first;
}

// A cell as eight 64-bit words, one per pixel row: compared and hashed a word at a time, without a
// call per comparison.
using TCellWords = std::array<std::uint64_t, TMode7Data::CellSide>;

TCellWords CellWords(const TIndexedPicture& map, int cellX, int cellY) {
    TCellWords words;
    for (int r = 0; r < TMode7Data::CellSide; ++r)
        std::memcpy(&words[r], map.Row(cellY * TMode7Data::CellSide + r) + cellX * TMode7Data::CellSide, 8);
    return words;
}

bool SameTile(const TCellWords& cell, const std::uint8_t* tile) {
    std::uint64_t difference = 0;
    for (int r = 0; r < TMode7Data::CellSide; ++r) {
        std::uint64_t row = 0;
        std::memcpy(&row, tile + r * 8, 8);
        difference |= row ^ cell[r];
    }
    return difference == 0;
}

// Rows are rotated by different amounts before they are folded, so that equal rows at different
// heights do not cancel. The multiply carries every bit into the top ones, which pick the place;
// the low bits, mixed with the high ones, are the tag. A poor spread costs time, never a wrong tile.
std::uint64_t CellHash(const TCellWords& cell) {
    std::uint64_t folded = 0;
    for (int r = 0; r < 8; ++r)
        folded ^= std::rotl(cell[r], 9 * r);
    folded *= 0x9E3779B97F4A7C15;
    return folded ^ (folded >> 29);
}

// Open addressing over the stored tiles, four places per tile so that probe runs stay short. Each
// place keeps 16 more bits of the hash, which settle most unequal candidates without reading the tile.
class TTileIndex {
  public:
    static constexpr int PlaceBits = 10;
    static constexpr std::size_t Places = std::size_t{1} << PlaceBits;
    static_assert(Places >= 2 * TMode7Data::TileSlots, "the index must never fill up");

    TTileIndex() { Slot_.fill(Empty); }

    // The slot of the tile equal to cell, or -1; place is then where that tile may be added.
    int Find(const TCellWords& cell, std::uint64_t hash, const std::uint8_t* tiles,
             std::size_t& place) const {
        const auto tag = static_cast<std::uint16_t>(hash);
        for (place = hash >> (64 - PlaceBits); Slot_[place] != Empty; place = (place + 1) % Places) {
            if (Tag_[place] == tag && SameTile(cell, tiles + Slot_[place] * TMode7Data::TileBytes))
                return Slot_[place];
        }
        return -1;
    }

    void Add(std::size_t place, std::uint64_t hash, int slot) {
        Slot_[place] = static_cast<std::int16_t>(slot);
        Tag_[place] = static_cast<std::uint16_t>(hash);
    }

  private:
    static constexpr std::int16_t Empty = -1;
    std::array<std::int16_t, Places> Slot_;
    std::array<std::uint16_t, Places> Tag_{};
};

// Lays a picture with the given colours on the map and reduces it to tiles. readRow(y, out) gives
// the file's colour indices of the first out.size() pixels of row y.
template <class ReadRow>
void PlacePicture(TMode7Data& data, const TPictureColors& colors, std::int64_t pictureWidth,
                  std::int64_t pictureHeight, ReadRow&& readRow) {
    constexpr int MapSide = TMode7Data::MapSide;
    // The uncovered area: black, or the colour nearest to it when the table has no black.
    const std::uint8_t fill =
        NearestColorIndex(std::span<const TColorEntry>(colors.Table.data(), colors.Count), Black);

    std::copy(colors.Table.begin(), colors.Table.begin() + colors.Count, data.Palette.begin());
    data.ApplyPalette(data.MapPicture);

    // Map pixels are matched by colour against the new table: file index -> picture index ->
    // the first table index of that colour.
    const std::array<std::uint8_t, 256> byColour =
        FirstIndexOfEachColour(data.MapPicture.ColorTable, colors.Count);
    std::array<std::uint8_t, 256> lookup{};
    bool identity = true;
    for (int i = 0; i < 256; ++i) {
        lookup[i] = byColour[colors.FromFileIndex[i]];
        identity = identity && lookup[i] == i;
    }
    const std::uint8_t fillIndex = byColour[fill];

    // The picture stays anchored at the top-left: what lies right of or below the map is cut off.
    const auto width = static_cast<int>(std::min<std::int64_t>(pictureWidth, MapSide));
    const auto height = static_cast<int>(std::min<std::int64_t>(pictureHeight, MapSide));
    for (int y = 0; y < MapSide; ++y) {
        std::uint8_t* row = data.MapPicture.Row(y);
        const int covered = y < height ? width : 0;
        if (covered > 0) {
            readRow(y, std::span<std::uint8_t>(row, covered));
            if (!identity) {
                for (int x = 0; x < covered; ++x)
                    row[x] = lookup[row[x]];
            }
        }
        std::memset(row + covered, fillIndex, MapSide - covered);
    }

    data.ReduceToTiles();
}

} // namespace

TLoadResult TMode7Data::ImportPicture(const std::string& path) {
    TFileSource source(path);
    return ImportPictureFrom(source);
}

TLoadResult TMode7Data::ImportPictureFromBytes(std::span<const std::uint8_t> bytes) {
    TMemorySource source(bytes);
    return ImportPictureFrom(source);
}

TLoadResult TMode7Data::ImportPictureFrom(TByteSource& source) {
    // Everything that can fail or refuse happens here, before the workspace is touched: the map is
    // drawn into a picture of its own, which takes MapPicture's place at the end.
    TIndexedPicture map;
    TPictureColors colors;
    std::uint8_t fillIndex = 0;
    try {
        TBmpReader reader(source);
        if (!reader.IsIndexed()) return TLoadResult::BadColorDepth;
        colors = PictureColors(reader);
        // The uncovered area: black, or the colour nearest to it when the table has no black.
        const std::uint8_t fill =
            NearestColorIndex(std::span<const TColorEntry>(colors.Table.data(), colors.Count), Black);

        // Map pixels are matched by colour against the new table: file index -> picture index ->
        // the first table index of that colour. Only the picture's own entries take part, so the
        // new table's head is all that is needed.
        const std::array<std::uint8_t, 256> byColour = FirstIndexOfEachColour(colors.Table, colors.Count);
        std::array<std::uint8_t, 256> lookup{};
        for (int i = 0; i < 256; ++i)
            lookup[i] = byColour[colors.FromFileIndex[i]];
        fillIndex = byColour[fill];

        // The picture stays anchored at the top-left: what lies right of or below the map is cut
        // off and never read. Each map row is written once, with pixels or with the fill.
        const auto width = static_cast<int>(std::min<std::int64_t>(reader.Width(), MapSide));
        const auto height = static_cast<int>(std::min<std::int64_t>(reader.Height(), MapSide));
        reader.PlanRows(height, width);
        reader.SetIndexMap(lookup);
        map.SetSizeForOverwrite(MapSide, MapSide);
        for (int y = 0; y < MapSide; ++y) {
            std::uint8_t* row = map.Row(y);
            const int covered = y < height ? width : 0;
            if (covered > 0) reader.ReadRow(y, std::span<std::uint8_t>(row, covered));
            std::memset(row + covered, fillIndex, MapSide - covered);
        }
    } catch (const TError&) {
        // A stream cut off at its bound ends like a short file; the bound is the reason.
        if (source.TooLarge()) return TLoadResult::FileTooLarge;
        throw;
    }
    if (source.TooLarge()) return TLoadResult::FileTooLarge;

    std::copy(colors.Table.begin(), colors.Table.begin() + colors.Count, Palette.begin());
    MapPicture = std::move(map);
    ApplyPalette(MapPicture);
    ReduceToTiles();
    return TLoadResult::Done;
}

TLoadResult TMode7Data::ImportExactPicture(TByteSource& source) {
    std::array<std::uint8_t, 8> head{};
    const std::span<const std::uint8_t> start(head.data(), source.ReadAt(0, head));
    // A photograph has no indices to take; fitting makes them.
    if (IsJpeg(start))
        throw TError(ErrorKind::NotIndexed, "JPEG picture is not an indexed (palette) picture");
    if (!IsPng(start)) return ImportPictureFrom(source);
    TIndexedPng png;
    try {
        if (!ReadIndexedPng(source, png))
            throw TError(ErrorKind::NotIndexed, "PNG picture is not an indexed (palette) picture");
    } catch (const TError&) {
        if (source.TooLarge()) return TLoadResult::FileTooLarge;
        throw;
    }
    ImportPalettePicture(png);
    return TLoadResult::Done;
}

TLoadResult TMode7Data::ImportExactPicture(const std::string& path) {
    TFileSource source(path);
    return ImportExactPicture(source);
}

void TMode7Data::ImportPalettePicture(const TIndexedPng& png) {
    // The file's own colours and indices, whatever their depth: no halftone step.
    TPictureColors colors;
    std::copy(png.Colors.begin(), png.Colors.begin() + png.ColorCount, colors.Table.begin());
    colors.Count = png.ColorCount;
    for (int i = 0; i < 256; ++i)
        colors.FromFileIndex[i] = static_cast<std::uint8_t>(i);
    PlacePicture(*this, colors, png.Width, png.Height, [&](int y, std::span<std::uint8_t> out) {
        std::memcpy(out.data(), png.Indices.data() + std::size_t(y) * png.Width, out.size());
    });
}

void TMode7Data::ReduceToTiles() {
    Tiles.fill(0);
    TileCount = 0;
    TTileIndex index;
    int previous = -1;
    for (int y = 0; y < MapCells; ++y) {
        for (int x = 0; x < MapCells; ++x) {
            const TCellWords cell = CellWords(MapPicture, x, y);
            // Stored tiles are pairwise distinct, so whichever equal slot is found first is the
            // one the ascending scan would find. Neighbouring cells are often alike: try the last
            // tile before hashing.
            int tile = previous;
            if (previous < 0 || !SameTile(cell, Tiles.data() + previous * TileBytes)) {
                const std::uint64_t hash = CellHash(cell);
                std::size_t place = 0;
                tile = index.Find(cell, hash, Tiles.data(), place);
                if (tile < 0) {
                    // A miss: stored while the bank has room, otherwise the cell gets tile 0.
                    tile = 0;
                    if (TileCount < TileSlots) {
                        tile = TileCount;
                        std::memcpy(Tiles.data() + tile * TileBytes, cell.data(), TileBytes);
                        index.Add(place, hash, tile);
                    }
                    ++TileCount;
                }
            }
            Tilemap[y * MapCells + x] = static_cast<std::uint8_t>(tile);
            previous = tile;
        }
    }
}
