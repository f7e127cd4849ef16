#include "FitPlacement.h"

#include "ConsoleColour.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int Side = TMode7Data::MapSide;
constexpr int CellsPerRow = TMode7Data::MapCells;
constexpr int CellCount = TMode7Data::CellCount;

// Fits in at most this many of the placements that tie for the fewest distinct cells: a photograph
// ties at all 64, and its PSNR hardly depends on where it lies.
constexpr int MaxAlignFits = 3;

// What another placement must gain over the top-left, in dB over the whole picture, to move a
// picture that covers the whole map: far more than placements of a photograph differ by.
constexpr double FullPictureGain = 0.5;

bool CoversMap(const TRgbaPicture& picture) {
    return picture.Width >= Side && picture.Height >= Side;
}

// How many distinct cells the picture makes at the offset, colours taken as the console holds them.
int DistinctCells(const std::vector<std::uint16_t>& keys, int width, int height, TMapOffset offset) {
    const auto hashAt = [&](int x0, int y0) {
        std::uint64_t hash = 0x9E3779B97F4A7C15ull;
        for (int y = y0; y < y0 + 8; ++y)
            for (int x = x0; x < x0 + 8; ++x) {
                // Outside the picture is the black fill.
                const std::uint64_t key =
                    x >= 0 && y >= 0 && x < width && y < height ? keys[std::size_t(y) * width + x] : 0;
                hash = (hash ^ key) * 0x100000001B3ull;
                hash ^= hash >> 29;
            }
        return hash;
    };
    std::vector<std::uint64_t> hashes;
    hashes.reserve(CellCount);
    bool anyFill = false;
    for (int c = 0; c < CellCount; ++c) {
        const int x0 = (c % CellsPerRow) * 8 - offset.X, y0 = (c / CellsPerRow) * 8 - offset.Y;
        // Cells wholly outside a small picture are all the same fill: counted once.
        if (x0 >= width || y0 >= height || x0 + 8 <= 0 || y0 + 8 <= 0)
            anyFill = true;
        else
            hashes.push_back(hashAt(x0, y0));
    }
    if (anyFill) hashes.push_back(hashAt(-8, -8));
    std::sort(hashes.begin(), hashes.end());
    return static_cast<int>(std::unique(hashes.begin(), hashes.end()) - hashes.begin());
}

// The placements with the fewest distinct cells, (0, 0) first, then row by row.
std::vector<TMapOffset> FewestCellPlacements(const TRgbaPicture& picture) {
    const int width = std::min(picture.Width, Side), height = std::min(picture.Height, Side);
    std::vector<std::uint16_t> keys(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* in = &picture.Pixels[(std::size_t(y) * picture.Width + x) * 4];
            keys[std::size_t(y) * width + x] =
                in[3] == 0 ? ClearKey : ConsoleColour::Key(in[0], in[1], in[2]);
        }
    std::vector<TMapOffset> best;
    int fewest = CellCount + 1;
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx) {
            const int count = DistinctCells(keys, width, height, {dx, dy});
            if (count < fewest) best.clear(), fewest = count;
            if (count == fewest) best.push_back({dx, dy});
        }
    return best;
}

} // namespace

TLaid LayPicture(const TRgbaPicture& picture, TMapOffset offset, bool keepClear) {
    TLaid laid;
    laid.Rgb.assign(std::size_t(Side) * Side * 3, 0);
    laid.Clear.assign(std::size_t(Side) * Side, 0);
    const int width = std::min(picture.Width, Side - offset.X);
    const int height = std::min(picture.Height, Side - offset.Y);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* in = &picture.Pixels[(std::size_t(y) * picture.Width + x) * 4];
            const std::size_t at = std::size_t(y + offset.Y) * Side + x + offset.X;
            if (in[3] == 0) {
                if (!keepClear) continue;
                laid.Clear[at] = 1;
                laid.AnyClear = true;
            } else {
                std::memcpy(&laid.Rgb[at * 3], in, 3);
            }
        }
    return laid;
}

std::vector<std::uint16_t> LaidKeys(const TLaid& laid) {
    std::vector<std::uint16_t> keys(std::size_t(Side) * Side);
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = laid.Clear[i]
                      ? ClearKey
                      : ConsoleColour::Key(laid.Rgb[i * 3], laid.Rgb[i * 3 + 1], laid.Rgb[i * 3 + 2]);
    return keys;
}

TRgb KeyColour(std::uint16_t key) {
    return {float(ConsoleColour::Shown(key & 31)), float(ConsoleColour::Shown(key >> 5 & 31)),
            float(ConsoleColour::Shown(key >> 10 & 31))};
}

std::vector<std::uint16_t> DistinctKeys(const std::vector<std::uint16_t>& keys) {
    std::vector<std::uint8_t> seen(ClearKey + 1, 0);
    std::vector<std::uint16_t> distinct;
    for (std::uint16_t key : keys)
        if (!seen[key]) {
            seen[key] = 1;
            distinct.push_back(key);
        }
    return distinct;
}

std::vector<TMapOffset> AlignCandidates(const TRgbaPicture& picture) {
    std::vector<TMapOffset> placements = FewestCellPlacements(picture);
    if (placements.size() > MaxAlignFits) placements.resize(MaxAlignFits);
    // A picture that covers the whole map loses pixels at any other placement: the top-left is
    // always fitted, and another placement wins only when it is lossless where the top-left is
    // not, or clearly better over the whole picture.
    if (CoversMap(picture) && placements.front() != TMapOffset{})
        placements.insert(placements.begin(), TMapOffset{});
    return placements;
}

int ChosenPlacement(const TRgbaPicture& picture, const std::vector<double>& psnrs) {
    const bool full = CoversMap(picture);
    int chosen = 0;
    for (int i = 1; i < static_cast<int>(psnrs.size()); ++i) {
        const double now = psnrs[chosen], psnr = psnrs[i];
        // Nothing beats a lossless fit.
        if (std::isinf(now)) break;
        const bool wins = full ? std::isinf(psnr) || psnr > now + FullPictureGain : psnr > now;
        if (wins) chosen = i;
    }
    return chosen;
}
