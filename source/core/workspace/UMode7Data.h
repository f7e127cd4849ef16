#pragma once

#include "ByteSource.h"
#include "IndexedPicture.h"
#include "PngReader.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

// What a load did: it completed, or the file was refused (the workspace is then untouched).
// Refusals are results, not errors; failures of the system are thrown as TError.
enum class TLoadResult {
    Done,
    FileTooSmall,  // "file too small"
    BadColorDepth, // "color depth must be 1, 4 or 8 bits per pixel"
    FileTooLarge,  // "file too large": a pipe or device that goes on past what we keep of one
};

// The text that the window and the converter show for a refusal; empty for Done.
const char* RefusalText(TLoadResult result);

// The Mode 7 workspace: palette, tile bank, tilemap, the tile count of the last import, and the
// map picture drawn from them.
class TMode7Data {
  public:
    static constexpr int MapSide = 1024; // pixels
    static constexpr int CellSide = 8;   // pixels
    static constexpr int MapCells = 128; // cells per row and per column
    static constexpr int CellCount = MapCells * MapCells;
    static constexpr int TileBytes = 64;
    static constexpr int TileSlots = 256;
    static constexpr int VRAMFileSize = 65536;
    static constexpr int TilemapFileSize = 16384;
    static constexpr int PaletteFileSize = 512;

    TPalette Palette{};
    std::int32_t TileCount = 0;
    std::array<std::uint8_t, CellCount> Tilemap{};
    std::array<std::uint8_t, TileSlots * TileBytes> Tiles{};
    TIndexedPicture MapPicture;

    // The initial contents: DefaultPalette, zero tiles and tilemap, TileCount 0, a 1024 x 1024
    // map picture of index 0.
    TMode7Data();

    static TPalette DefaultPalette();

    // Makes picture n x n, every pixel index 0, with the workspace palette.
    void PrepareBitmap(TIndexedPicture& picture, int n) const;
    // Gives picture the workspace palette as its colour table; pixels stay as they are.
    void ApplyPalette(TIndexedPicture& picture) const;
    // Redraws MapPicture's pixels from Tilemap and Tiles; its colour table is left alone.
    // The caller repaints its view.
    void RenderTilemap();
    static bool TilesEqual(const std::uint8_t* a, const std::uint8_t* b);

    // Picture import (UMode7Data_Import.cpp). On a refusal or a thrown error nothing changes.
    TLoadResult ImportPicture(const std::string& path);
    TLoadResult ImportPictureFromBytes(std::span<const std::uint8_t> bytes);
    TLoadResult ImportPictureFrom(TByteSource& source);
    // A palette PNG with its own colours and indices, laid and reduced as the import does.
    void ImportPalettePicture(const TIndexedPng& png);
    // A picture exactly as the converter's convert takes it, for every caller that wants the same:
    // a PNG must be a palette PNG (ImportPalettePicture), anything else is a BMP for
    // ImportPictureFrom. Any other PNG throws TError of kind ErrorKind::NotIndexed; a stream past
    // its bound gives FileTooLarge.
    TLoadResult ImportExactPicture(TByteSource& source);
    TLoadResult ImportExactPicture(const std::string& path);
    void ReduceToTiles();

    // Mode 7 data files (UMode7Data_Files.cpp).
    TLoadResult ReadVRAMFile(const std::string& path);
    TLoadResult ReadTilemapFile(const std::string& path);
    TLoadResult ReadPaletteFile(const std::string& path);
    // The same from a file's bytes (only the first of them are used; fewer refuse as too small).
    TLoadResult ReadVRAMBytes(std::span<const std::uint8_t> bytes);
    TLoadResult ReadTilemapBytes(std::span<const std::uint8_t> bytes);
    TLoadResult ReadPaletteBytes(std::span<const std::uint8_t> bytes);
    void WriteVRAMFile(const std::string& path) const;
    void WriteTilemapFile(const std::string& path) const;
    void WritePaletteFile(const std::string& path) const;
};
