#pragma once

#include "CliOptions.h"
#include "FileIO.h"
#include "UMode7Data.h"

#include <string_view>
#include <vector>

// --compress lz4: the tilemap and the tile pixels as two LZ4 blocks, for convert and fit alike.
inline constexpr std::string_view CompressModes[] = {"lz4"};
inline constexpr TOption CompressOption{
    "--compress", "MODE",
    "lz4: write the tilemap and the tile pixels as two LZ4 blocks (beside --include as STEM.map.lz4 "
    "and STEM.tiles.lz4, or as named below)",
    false, CompressModes};
inline constexpr TOption TilemapLz4Option{"--tilemap-lz4", "FILE",
                                          "write the tilemap's LZ4 block there (with --compress lz4)"};
inline constexpr TOption TilesLz4Option{"--tiles-lz4", "FILE",
                                        "write the tile pixels' LZ4 block there (with --compress lz4)"};

// What --help says of them, for convert and fit alike.
#define CompressHelp                                                                                         \
    "--compress lz4 writes the tilemap and the tile pixels as two LZ4 blocks (the raw block, nothing\n"      \
    "around it, packed at liblz4's highest level): STEM.map.lz4 and STEM.tiles.lz4 beside the\n"             \
    "include file, or where --tilemap-lz4 and --tiles-lz4 name them. The include names each block with\n"    \
    "its size and its decompressed size (track_map_lz4, track_map_lz4_size,\n"                               \
    "track_map_lz4_decompressed_size; track_tiles_lz4 ...) in a segment (WLA-DX: section) of its own,\n"     \
    "TRACK_MAP_LZ4 and TRACK_TILES_LZ4, each within a 32 KiB bank. The palette stays raw."

// The options that name the two blocks, tilemap first.
inline constexpr std::string_view CompressedFileOptions[] = {"--tilemap-lz4", "--tiles-lz4"};

// The arguments with the blocks' names filled in: with --compress lz4 and --include, a block not
// named goes beside the include file as STEM.map.lz4 or STEM.tiles.lz4. Throws TUsageError for a
// block named without --compress, or --compress with nowhere to write a block.
TArguments WithCompressedNames(const TArguments& arguments);

// The two blocks that WithCompressedNames' arguments name, packed from the workspace's tilemap and
// tile pixels.
void AddCompressedOutputs(const TArguments& arguments, const TMode7Data& data,
                          std::vector<TFileReplacement>& outputs);
