#pragma once

// What the Tiled readers share: the map as its file describes it, before any pixel is read, and
// the checks and decodings that XML and JSON maps have in common.

#include "TiledMap.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TTiledTileset {
    std::uint32_t FirstGid = 1;
    int TileWidth = 0;
    int TileHeight = 0;
    int Margin = 0;
    int Spacing = 0;
    std::string Image; // as the map resolves it
    // Written by us: tile ids are the bank's slots, kept as they are.
    bool KeepsTileNumbers = false;
};

struct TTiledLayout {
    int Columns = 0;
    int Rows = 0;
    std::vector<std::uint32_t> Gids; // Columns x Rows, rows top first; 0 is an empty cell
    TTiledTileset Tileset;
};

inline constexpr int TiledMaxCells = 128; // a side of the Mode 7 map
// Flip and rotation bits of a tile id.
inline constexpr std::uint32_t TiledFlipBits = 0xF0000000u;
// The property that marks a tileset written by us.
inline constexpr const char* TiledTileNumbersProperty = "mode7_tile_numbers";

// Throws TError (ErrorKind::TiledMap) with reason.
[[noreturn]] void TiledRefuse(const std::string& reason);

// A whole number from text (digits only, at most max), or a refusal naming what it is.
int TiledNumber(std::string_view text, std::string_view what, int max);

// Checks the map's own attributes: orthogonal, finite, 8 x 8 tiles, at most 128 x 128 cells.
void CheckTiledMap(std::string_view orientation, bool infinite, int tileWidth, int tileHeight, int columns,
                   int rows);
// Checks the one layer's size against the map's.
void CheckTiledLayer(int columns, int rows, const TTiledLayout& layout);

// The cells of a layer given as text: "csv" or "base64" (raw, zlib or gzip), exactly cells ids.
std::vector<std::uint32_t> DecodeTiledData(std::string_view text, std::string_view encoding,
                                           std::string_view compression, std::size_t cells);

// relative as seen from the folder of from ("" when from has no folder); absolute paths stay.
std::string TiledPath(const std::string& from, const std::string& relative);

TTiledLayout ParseTmx(std::span<const std::uint8_t> bytes, const TTiledFileLoader& load);
TTiledLayout ParseTmj(std::span<const std::uint8_t> bytes, const TTiledFileLoader& load);
// An external tileset, XML or JSON by its first byte, named path (for its image's folder). Its
// refusals name it.
TTiledTileset ParseExternalTileset(std::span<const std::uint8_t> bytes, const std::string& path);
TTiledTileset ParseTsj(std::span<const std::uint8_t> bytes, const std::string& path);
// Whether bytes, past white space, begin with c.
bool TiledStartsWith(std::span<const std::uint8_t> bytes, char c);
