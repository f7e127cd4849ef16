#pragma once

#include <cstdint>
#include <vector>

// A true-colour picture as fitting takes it: only the top-left part that the 1024 x 1024 map uses
// is kept, so a huge file never costs more than 4 MiB here.
struct TRgbaPicture {
    static constexpr int MaxSide = 1024;

    int Width = 0;       // of the kept part, 0..MaxSide
    int Height = 0;      // of the kept part, 0..MaxSide
    int SourceWidth = 0; // as the file gives it, for reports
    int SourceHeight = 0;
    // Width * Height pixels, rows top first, four bytes each: red, green, blue, alpha. Alpha is 0
    // for a fully transparent pixel and 255 otherwise (partial alpha is already composited over
    // black by the reader).
    std::vector<std::uint8_t> Pixels;
};
