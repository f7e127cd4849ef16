#pragma once

#include "IndexedPicture.h"

#include <cstdint>
#include <span>

// The fixed 256-colour palette against which 1- and 4-bit pictures are converted: a 6 x 6 x 6
// colour cube (entry 0 black, entry 215 white), the 16 colours of both common 16-colour VGA
// palettes (the 0/128/192/255 one of Windows and the 0/85/170/255 one of the BIOS), and a grey
// ramp in the remaining entries. No colour occurs twice, so an index names one colour.
const TPalette& HalftonePalette();

// The index of the entry of table nearest to colour: the smallest sum of the squared differences
// of red, green and blue (the reserved byte plays no part); of equally near entries, the lowest
// index. Returns 0 for an empty table.
std::uint8_t NearestColorIndex(std::span<const TColorEntry> table, TColorEntry colour);
