#pragma once

// Writes BMP files in memory for test fixtures, well-formed or deliberately broken.
//
//   TBmpFile bmp;                         // 1 x 1, 8 bits, 40-byte header, no colours
//   bmp.Width = 3; bmp.Height = -2;      // negative height: rows stored top-down
//   bmp.Colors = {BmpColor(0, 0, 0), BmpColor(255, 255, 255)};
//   bmp.Pixels = {0, 1, 0,  1, 0, 1};     // colour indices, top row first
//   std::vector<std::uint8_t> file = BuildBmp(bmp);
//
// Every header field is written as given, so a description can make a file that no reader should
// take. Pixels are packed for 1, 4 and 8 bits per pixel with rows padded to 4 bytes and stored
// bottom-up for a positive height; when Pixels is empty no pixel data are written at all (for
// headers that claim huge sizes). PixelData, when set, is written instead of Pixels, byte for byte.
// HeaderSize and PixelOffset are padded out with zero bytes, so keep them small and claim more
// with PatchU32 on the built file (header size at 14, pixel offset at 10, width at 18, height at 22,
// colour count at 46).

#include "IndexedPicture.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

struct TBmpFile {
    char Magic[2] = {'B', 'M'};
    std::uint32_t HeaderSize = 40; // 12 (core, 3-byte colours), 40, 64 (OS/2), 108, 124, or anything
    std::int32_t Width = 1;        // 16-bit in a 12-byte header
    std::int32_t Height = 1;       // negative: top-down
    std::uint16_t Planes = 1;
    std::uint16_t BitsPerPixel = 8;
    std::uint32_t Compression = 0;
    std::uint32_t ColorCount = 0;             // the header's colour count (not written in a core header)
    std::vector<TColorEntry> Colors;          // the colour table as written
    std::optional<std::uint32_t> PixelOffset; // default: right behind the colour table
    std::vector<std::uint8_t> Pixels;         // Width x |Height| colour indices, top row first
    std::optional<std::vector<std::uint8_t>> PixelData; // raw pixel bytes instead of Pixels
    std::vector<std::uint8_t> Trailing;                 // bytes after the pixel data
    std::optional<std::size_t> TruncateTo;              // cut the finished file to this many bytes
};

inline TColorEntry BmpColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return TColorEntry{blue, green, red, 0};
}

// Bytes of one stored row: depth bits per pixel, padded to whole 32-bit words.
inline std::size_t BmpRowStride(std::int64_t width, int bitsPerPixel) {
    return static_cast<std::size_t>((width * bitsPerPixel + 31) / 32 * 4);
}

// Overwrites four bytes of file at offset at with value, little-endian.
inline void PatchU32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        file.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::vector<std::uint8_t> BuildBmp(const TBmpFile& bmp) {
    std::vector<std::uint8_t> out;
    auto put16 = [&out](std::uint32_t value) {
        out.push_back(static_cast<std::uint8_t>(value));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    auto put32 = [&](std::uint32_t value) {
        put16(value & 0xFFFF);
        put16(value >> 16);
    };
    const bool core = bmp.HeaderSize == 12;
    const std::size_t entrySize = core ? 3 : 4;
    const std::size_t tableEnd = 14 + bmp.HeaderSize + bmp.Colors.size() * entrySize;
    const std::uint32_t offset = bmp.PixelOffset.value_or(static_cast<std::uint32_t>(tableEnd));

    out.push_back(static_cast<std::uint8_t>(bmp.Magic[0]));
    out.push_back(static_cast<std::uint8_t>(bmp.Magic[1]));
    put32(0); // file size: readers do not rely on it; patched below
    put32(0);
    put32(offset);

    put32(bmp.HeaderSize);
    if (core) {
        put16(static_cast<std::uint16_t>(bmp.Width));
        put16(static_cast<std::uint16_t>(bmp.Height));
        put16(bmp.Planes);
        put16(bmp.BitsPerPixel);
    } else if (bmp.HeaderSize >= 40) {
        put32(static_cast<std::uint32_t>(bmp.Width));
        put32(static_cast<std::uint32_t>(bmp.Height));
        put16(bmp.Planes);
        put16(bmp.BitsPerPixel);
        put32(bmp.Compression);
        put32(0);    // image size
        put32(2835); // 72 dpi
        put32(2835);
        put32(bmp.ColorCount);
        put32(0);
    }
    // The rest of a longer header (masks, colour space) and any odd size: zero bytes.
    if (out.size() < 14 + std::size_t{bmp.HeaderSize}) out.resize(14 + std::size_t{bmp.HeaderSize}, 0);

    for (const TColorEntry& colour : bmp.Colors) {
        out.push_back(colour.Blue);
        out.push_back(colour.Green);
        out.push_back(colour.Red);
        if (!core) out.push_back(colour.Reserved);
    }
    if (out.size() < offset) out.resize(offset, 0);

    if (bmp.PixelData) {
        out.insert(out.end(), bmp.PixelData->begin(), bmp.PixelData->end());
    } else if (!bmp.Pixels.empty()) {
        const int bpp = bmp.BitsPerPixel;
        if (bpp != 1 && bpp != 4 && bpp != 8)
            throw std::invalid_argument("BuildBmp packs 1, 4 or 8 bits only");
        const std::int64_t width = bmp.Width;
        const std::int64_t height = bmp.Height < 0 ? -std::int64_t{bmp.Height} : bmp.Height;
        if (static_cast<std::int64_t>(bmp.Pixels.size()) != width * height)
            throw std::invalid_argument("BuildBmp needs Width x |Height| pixels");
        const std::size_t stride = BmpRowStride(width, bpp);
        for (std::int64_t stored = 0; stored < height; ++stored) {
            const std::int64_t y = bmp.Height < 0 ? stored : height - 1 - stored;
            std::vector<std::uint8_t> row(stride, 0);
            for (std::int64_t x = 0; x < width; ++x) {
                const std::uint8_t index = bmp.Pixels[static_cast<std::size_t>(y * width + x)];
                const auto bit = static_cast<std::size_t>(x * bpp);
                row[bit / 8] |= static_cast<std::uint8_t>((index & ((1 << bpp) - 1)) << (8 - bpp - bit % 8));
            }
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    out.insert(out.end(), bmp.Trailing.begin(), bmp.Trailing.end());

    PatchU32(out, 2, static_cast<std::uint32_t>(out.size()));
    if (bmp.TruncateTo && *bmp.TruncateTo < out.size()) out.resize(*bmp.TruncateTo);
    return out;
}

// Run-length pixel data (RLE8 for 8 bits, RLE4 for 4) of width x height indices, top row first,
// stored bottom-up as paint programs write them: runs of equal indices, literal stretches of three
// or more that do not repeat, an end-of-line code per row and an end-of-picture code. With
// endOfPicture false the last code is left out.
inline std::vector<std::uint8_t> RunLengthEncode(const std::vector<std::uint8_t>& pixels, int width,
                                                 int height, int bitsPerPixel, bool endOfPicture = true) {
    const bool four = bitsPerPixel == 4;
    std::vector<std::uint8_t> out;
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = &pixels[std::size_t(y) * width];
        int i = 0;
        while (i < width) {
            int run = 1;
            while (i + run < width && run < 255 && row[i + run] == row[i])
                ++run;
            int literal = 0;
            while (i + literal < width && literal < 254 &&
                   (i + literal + 1 >= width || row[i + literal + 1] != row[i + literal]))
                ++literal;
            if (run >= 2 || literal < 3) {
                const std::uint8_t value = four ? static_cast<std::uint8_t>(row[i] << 4 | row[i]) : row[i];
                out.insert(out.end(), {static_cast<std::uint8_t>(run), value});
                i += run;
                continue;
            }
            out.insert(out.end(), {0, static_cast<std::uint8_t>(literal)});
            const std::size_t start = out.size();
            for (int k = 0; k < literal; k += four ? 2 : 1)
                out.push_back(
                    four ? static_cast<std::uint8_t>(row[i + k] << 4 | (k + 1 < literal ? row[i + k + 1] : 0))
                         : row[i + k]);
            if ((out.size() - start) % 2 != 0) out.push_back(0);
            i += literal;
        }
        out.insert(out.end(), {0, 0});
    }
    if (endOfPicture) out.insert(out.end(), {0, 1});
    return out;
}
