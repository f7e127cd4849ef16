/*
 * Measures how well the tilemap and tile bank reproduce the map picture, and formats the result as
 * JSON. One pass over the tilemap both counts the uses and compares the pixels. The formatter sees
 * only that result and the tile count passed to it, so the caller must supply the count belonging
 * to the same data.
 */
#include "TileUsage.h"

#include "Error.h"
#include "UMode7Data.h"

#include <algorithm>
#include <cstring>

namespace {

// A tile's rows lie back to back while a cell's rows lie a whole picture row apart, hence one
// comparison per row. For column 3, row 2, the pixels start at x 24 in picture rows 16 to 23.
bool CellHoldsTile(const TIndexedPicture& map, int column, int row, const std::uint8_t* tile) {
    for (int r = 0; r < TMode7Data::CellSide; ++r) {
        const std::uint8_t* pixels = map.Row(row * TMode7Data::CellSide + r) + column * TMode7Data::CellSide;
        if (std::memcmp(pixels, tile + r * TMode7Data::CellSide, TMode7Data::CellSide) != 0) return false;
    }
    return true;
}

void AppendNumberList(std::string& out, const std::int32_t* values, std::size_t count) {
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(values[i]);
    }
    out += ']';
}

} // namespace

TTileUsage AnalyzeTileUsage(const TMode7Data& data) {
    const TIndexedPicture& map = data.MapPicture;
    // The row pointers used below are valid only for the full size, so this check has to come
    // first.
    if (map.Width() != TMode7Data::MapSide || map.Height() != TMode7Data::MapSide)
        throw TError(ErrorKind::Range, "the map picture is not 1024 x 1024 pixels");
    TTileUsage usage;
    for (int row = 0; row < TMode7Data::MapCells; ++row) {
        for (int column = 0; column < TMode7Data::MapCells; ++column) {
            const std::uint8_t tile = data.Tilemap[row * TMode7Data::MapCells + column];
            // The tile number is a byte and cannot leave the 256 counters, which add up to 16384
            // at the end.
            ++usage.Uses[tile];
            if (!CellHoldsTile(map, column, row, data.Tiles.data() + tile * TMode7Data::TileBytes))
                usage.LostCells.push_back({column, row});
        }
    }
    return usage;
}

std::string TileUsageJson(const TTileUsage& usage, std::int32_t tileCount) {
    // A tileCount of 300 is reported as 300 tiles, of which 256 are stored.
    std::string out = "{\n  \"tiles\": " + std::to_string(tileCount) + ",\n  \"stored\": " +
                      std::to_string(std::min(tileCount, std::int32_t{TMode7Data::TileSlots})) +
                      ",\n  \"lost_cells\": [";
    for (std::size_t i = 0; i < usage.LostCells.size(); ++i) {
        if (i > 0) out += ", ";
        const std::int32_t cell[] = {usage.LostCells[i].Column, usage.LostCells[i].Row};
        AppendNumberList(out, cell, 2);
    }
    out += "],\n  \"tile_uses\": ";
    AppendNumberList(out, usage.Uses.data(), usage.Uses.size());
    out += "\n}\n";
    return out;
}
