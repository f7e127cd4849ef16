#pragma once

#include "IndexedPicture.h"

#include <cstdint>
#include <string>
#include <vector>

// An indexed picture as an uncompressed 8-bit BMP: 14-byte file header, 40-byte information
// header, all 256 colour-table entries, then the rows bottom first, each padded to 4 bytes.
std::vector<std::uint8_t> EncodeBmp8(const TIndexedPicture& picture);

// Creates or replaces the file at path with EncodeBmp8(picture), all or nothing.
void WriteBmpFile(const std::string& path, const TIndexedPicture& picture);
