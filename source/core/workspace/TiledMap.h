#pragma once

#include "UMode7Data.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Maps of the Tiled map editor, read into the workspace and written from it. A map is read when it
// has 8 x 8 tiles, at most 128 x 128 cells, one tile layer (object layers are passed over) and one
// tileset with one PNG image, embedded or in a .tsx / .tsj file of its own; XML (.tmx) or JSON
// (.tmj), layer data as XML tiles, CSV or base64, uncompressed or compressed with zlib or gzip.
// Anything else is refused with a TError (ErrorKind::TiledMap) whose one-line text says what.

// The bytes of a file that a map names (its tileset, the tileset's image), by the path as the map
// resolves it: relative paths are relative to the folder of the map.
using TTiledFileLoader = std::function<std::vector<std::uint8_t>(const std::string& path)>;

// The most bytes of a map or tileset file that are read; a 128 x 128 map written as XML tiles is
// well under 1 MiB.
inline constexpr std::size_t MaxTiledFileBytes = std::size_t{8} << 20;

// Each cell takes its tile's pixels; the palette comes from the tileset image: a palette PNG's own
// colours and indices, or else the distinct console colours of the tiles the map uses, in the
// order of those tiles (more than 256 are refused, naming fit). The map is then reduced to tiles as
// a picture is, with the same count and the same overflow. Empty cells and the part of the map
// that a smaller map does not cover are black.
// A map written by ExportTiledMap keeps its tile numbers, tiles and palette exactly.
// On a refusal or error the workspace is untouched.
void ImportTiledMap(TMode7Data& data, std::span<const std::uint8_t> map, const TTiledFileLoader& load);
// The same from a file, with the files it names read from beside it.
void ImportTiledMapFile(TMode7Data& data, const std::string& path);
// Whether a file's name says it is a Tiled map (.tmx, .tmj).
bool IsTiledMapFileName(const std::string& path);

struct TTiledExport {
    std::vector<std::uint8_t> Map;     // the .tmx file
    std::vector<std::uint8_t> Tileset; // the PNG of the 256 tiles, 16 x 16 tiles of 8 x 8 pixels
};

// The workspace as a Tiled map whose embedded tileset is the PNG named tilesetName (beside it),
// the 256 tiles in slot order in the palette's console colours, and whose one layer holds the
// tilemap.
TTiledExport ExportTiledMap(const TMode7Data& data, const std::string& tilesetName);
// The tileset picture's name beside a map: "level.tmx" gives "level_tiles.png".
std::string TiledTilesetFileName(const std::string& mapPath);
