#pragma once

#include "PaletteFit.h"
#include "UMode7Data.h"

#include <cstdint>
#include <memory>
#include <vector>

// The workspace for a map of palette indices (map side x map side, rows top first). Colours are
// renumbered in the order the map first uses them (a reserved clear entry stays 0), equal colours
// become one entry (as the import would make them when it reads the map back), and tiles are
// numbered in the order cells first use them.
std::unique_ptr<TMode7Data> AssembleFit(const std::vector<std::uint8_t>& indices,
                                        const std::vector<TRgb>& colours, bool reserveClear);
