#pragma once

#include "FitPicture.h"
#include "PaletteFit.h"

#include <cstdint>
#include <vector>

// Where the picture lies on the map, and the map's pixels as the console holds them.

// The key of a clear pixel, beside the 15-bit keys of the console's colours.
constexpr std::uint16_t ClearKey = 0x8000;

// The picture laid on the map: its pixels from the offset on, opaque black elsewhere. Clear pixels
// are marked when kept; otherwise they are laid as the black they read as.
struct TLaid {
    std::vector<std::uint8_t> Rgb;   // map side x map side x 3
    std::vector<std::uint8_t> Clear; // map side x map side, 1 where the picture is transparent
    bool AnyClear = false;
};

TLaid LayPicture(const TRgbaPicture& picture, TMapOffset offset, bool keepClear);

// Every pixel of the map as the console holds it: one colour per 15-bit key, a clear pixel ClearKey.
std::vector<std::uint16_t> LaidKeys(const TLaid& laid);

// The colour the console shows for a 15-bit key.
TRgb KeyColour(std::uint16_t key);

// The distinct keys, in the order of first use.
std::vector<std::uint16_t> DistinctKeys(const std::vector<std::uint16_t>& keys);

// The placements --align auto fits: a few of those with the fewest distinct cells, (0, 0) first
// and, for a picture that covers the whole map, always among them.
std::vector<TMapOffset> AlignCandidates(const TRgbaPicture& picture);

// Which of the candidates' fits wins, from their PSNRs over the whole picture.
int ChosenPlacement(const TRgbaPicture& picture, const std::vector<double>& psnrs);
