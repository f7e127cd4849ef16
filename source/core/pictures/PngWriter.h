#pragma once

#include "IndexedPicture.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The colour a console channel of 5 bits (the top five bits of an 8-bit table entry) shows,
// spread over 8 bits so that 31 becomes 255: c * 8 + c / 4.
std::uint8_t ConsoleChannel(std::uint8_t tableValue);

// An indexed picture as an 8-bit palette PNG whose 256 palette entries are the console colours of
// its colour table.
std::vector<std::uint8_t> EncodePng8(const TIndexedPicture& picture);

// A true-colour PNG of width x height from rows of red, green, blue bytes, top first.
std::vector<std::uint8_t> EncodePngRgb(int width, int height, std::span<const std::uint8_t> rgb);

// Creates or replaces the file at path with EncodePng8(picture), all or nothing.
void WritePngFile(const std::string& path, const TIndexedPicture& picture);

// Whether a picture's file name asks for PNG (it ends in ".png", in any case).
bool IsPngFileName(const std::string& path);

// The bytes of the file that WritePictureFile writes.
std::vector<std::uint8_t> EncodePictureFile(const std::string& path, const TIndexedPicture& picture);

// PNG when the name ends in ".png", an 8-bit BMP otherwise.
void WritePictureFile(const std::string& path, const TIndexedPicture& picture);
