#pragma once

// Small files for the window's load tests, and the workspace comparison they end with.
//
//   Folder->Write("track.bmp", SquaresBmp(77));   // colour 1 has red 77
//   QVERIFY(SameWorkspace(Form().Data, expected));

#include "BmpWriter.h"
#include "IndexedPicture.h"
#include "UMode7Data.h"

#include <cstdint>
#include <cstring>
#include <vector>

// A 16 x 16 8-bit BMP of colours 0 and 1 in 8 x 8 squares; colour 1 has the given red.
inline std::vector<std::uint8_t> SquaresBmp(std::uint8_t red) {
    TIndexedPicture picture;
    picture.SetSize(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            picture.Row(y)[x] = static_cast<std::uint8_t>((x / 8 + y / 8) % 2);
    picture.ColorTable[1] = {0, 0, red, 0};
    return EncodeBmp8(picture);
}

// Whether two workspaces hold the same palette, tile count, tilemap, tiles and map pixels.
inline bool SameWorkspace(const TMode7Data& a, const TMode7Data& b) {
    return a.Palette == b.Palette && a.TileCount == b.TileCount && a.Tilemap == b.Tilemap &&
           a.Tiles == b.Tiles &&
           std::memcmp(a.MapPicture.Data(), b.MapPicture.Data(), a.MapPicture.ByteCount()) == 0;
}
