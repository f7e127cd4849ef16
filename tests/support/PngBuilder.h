#pragma once

// Writes PNG files in memory for test fixtures, of any colour type, depth and interlacing, with
// every scanline unfiltered, so that no encoder choice stands between a test and its pixels.
//
//   TPngFile png;
//   png.Width = 3; png.Height = 2; png.ColorType = 2; png.BitDepth = 8; // RGB
//   png.Samples = {255, 0, 0,  0, 255, 0, ...};  // Width x Height x channels, top row first
//   std::vector<std::uint8_t> file = BuildPng(png);

#include "RgbaPicture.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>
#include <zlib.h>

struct TPngFile {
    std::uint32_t Width = 1;
    std::uint32_t Height = 1;
    std::uint8_t ColorType = 2; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    std::uint8_t BitDepth = 8;
    bool Interlaced = false;
    std::vector<std::array<std::uint8_t, 3>> Palette; // PLTE, for colour type 3
    std::vector<std::uint8_t> Transparency;           // tRNS chunk data as written, when not empty
    std::vector<std::uint16_t> Samples;               // one per channel per pixel
    bool PixelData = true;                            // false: no IDAT at all
    std::vector<std::uint8_t> RawScanlines; // when not empty: the IDAT data before compression, as is
};

namespace png_builder {

inline std::uint32_t Crc(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0xFFFFFFFFu) {
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void PutChunk(std::vector<std::uint8_t>& out, const char* type,
                     const std::vector<std::uint8_t>& data) {
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutU32(out, Crc(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

inline int Channels(std::uint8_t colorType) {
    switch (colorType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// The filtered scanlines (filter type 0) of the whole picture or of each Adam7 pass in turn.
inline std::vector<std::uint8_t> Scanlines(const TPngFile& png) {
    struct TPass {
        int X0, Y0, DX, DY;
    };
    const std::vector<TPass> passes =
        png.Interlaced ? std::vector<TPass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                       : std::vector<TPass>{{0, 0, 1, 1}};
    const int channels = Channels(png.ColorType);
    std::vector<std::uint8_t> out;
    for (const TPass& pass : passes) {
        for (std::uint32_t y = pass.Y0; y < png.Height; y += pass.DY) {
            if (pass.X0 >= static_cast<int>(png.Width)) break;
            out.push_back(0);
            std::uint32_t bitBuffer = 0;
            int bitCount = 0;
            for (std::uint32_t x = pass.X0; x < png.Width; x += pass.DX) {
                for (int c = 0; c < channels; ++c) {
                    const std::uint16_t sample =
                        png.Samples.at((std::size_t(y) * png.Width + x) * channels + c);
                    if (png.BitDepth == 16) {
                        out.push_back(static_cast<std::uint8_t>(sample >> 8));
                        out.push_back(static_cast<std::uint8_t>(sample));
                    } else {
                        bitBuffer = bitBuffer << png.BitDepth | sample;
                        bitCount += png.BitDepth;
                        if (bitCount == 8) {
                            out.push_back(static_cast<std::uint8_t>(bitBuffer));
                            bitBuffer = 0;
                            bitCount = 0;
                        }
                    }
                }
            }
            if (bitCount > 0) out.push_back(static_cast<std::uint8_t>(bitBuffer << (8 - bitCount)));
        }
    }
    return out;
}

// The zlib stream of the scanlines.
inline std::vector<std::uint8_t> Compressed(const std::vector<std::uint8_t>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 1) != Z_OK)
        throw std::runtime_error("zlib could not compress a test picture");
    out.resize(size);
    return out;
}

} // namespace png_builder

inline std::vector<std::uint8_t> BuildPng(const TPngFile& png) {
    using namespace png_builder;
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutU32(header, png.Width);
    PutU32(header, png.Height);
    header.insert(header.end(),
                  {png.BitDepth, png.ColorType, 0, 0, static_cast<std::uint8_t>(png.Interlaced)});
    PutChunk(out, "IHDR", header);
    if (!png.Palette.empty()) {
        std::vector<std::uint8_t> plte;
        for (const auto& colour : png.Palette)
            plte.insert(plte.end(), colour.begin(), colour.end());
        PutChunk(out, "PLTE", plte);
    }
    if (!png.Transparency.empty()) PutChunk(out, "tRNS", png.Transparency);
    if (png.PixelData)
        PutChunk(out, "IDAT", Compressed(png.RawScanlines.empty() ? Scanlines(png) : png.RawScanlines));
    PutChunk(out, "IEND", {});
    return out;
}

// A true-colour picture as an 8-bit RGBA PNG.
inline std::vector<std::uint8_t> EncodeRgbaPng(const TRgbaPicture& picture) {
    TPngFile png;
    png.Width = static_cast<std::uint32_t>(picture.Width);
    png.Height = static_cast<std::uint32_t>(picture.Height);
    png.ColorType = 6;
    png.Samples.assign(picture.Pixels.begin(), picture.Pixels.end());
    return BuildPng(png);
}
