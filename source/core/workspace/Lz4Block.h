#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A raw LZ4 block (no frame, no header: the decoder is told both sizes by the include file), as
// liblz4 packs it at its highest level. The console's decoder (source/rom/lz4.s) reads this format.
std::vector<std::uint8_t> CompressLz4Block(std::span<const std::uint8_t> bytes);
