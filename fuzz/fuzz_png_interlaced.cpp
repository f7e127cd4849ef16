// Builds a well-formed PNG of a small odd size from the input (colour type, depth, size, pixels),
// once interlaced and once not, and checks that the reader gives the same picture for both: every
// Adam7 pass must land where it belongs, whatever the size. Also reads the input itself as a PNG.

#include "Error.h"
#include "PngBuilder.h"
#include "PngReader.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

struct TFormat {
    std::uint8_t ColorType, BitDepth;
};
constexpr TFormat Formats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                               {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const TFormat format = Formats[data[0] % std::size(Formats)];
    TPngFile png;
    png.Width = 1 + data[1] % 40;
    png.Height = 1 + data[2] % 40;
    png.ColorType = format.ColorType;
    png.BitDepth = format.BitDepth;
    const bool transparency = (data[3] & 1) != 0;
    const std::uint32_t top = (1u << format.BitDepth) - 1;
    if (format.ColorType == 3) {
        for (std::uint32_t i = 0; i <= top; ++i)
            png.Palette.push_back({static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(i), 7});
        if (transparency) png.Transparency = {0, 128, 255};
    } else if (transparency && (format.ColorType == 0 || format.ColorType == 2)) {
        png.Transparency.assign(format.ColorType == 0 ? 2 : 6, 0);
    }
    const std::size_t samples = std::size_t(png.Width) * png.Height *
                                static_cast<std::size_t>(png_builder::Channels(format.ColorType));
    const std::span<const std::uint8_t> rest(data + 4, size - 4);
    for (std::size_t i = 0; i < samples; ++i) {
        const std::uint32_t value =
            rest.empty() ? 0 : rest[i % rest.size()] * 257u + static_cast<std::uint32_t>(i);
        png.Samples.push_back(static_cast<std::uint16_t>(value % (top + 1)));
    }
    const std::vector<std::uint8_t> flat = BuildPng(png);
    png.Interlaced = true;
    const std::vector<std::uint8_t> interlaced = BuildPng(png);
    const TRgbaPicture expected = ReadPngRgba(flat);
    const TRgbaPicture picture = ReadPngRgba(interlaced);
    Require(picture.Width == expected.Width && picture.Height == expected.Height);
    Require(picture.Pixels == expected.Pixels);
    if (format.ColorType == 3) {
        TIndexedPng flatIndices, indices;
        Require(ReadIndexedPng(flat, flatIndices) && ReadIndexedPng(interlaced, indices));
        Require(flatIndices.Indices == indices.Indices);
        for (std::size_t i = 0; i < indices.Indices.size(); ++i)
            Require(indices.Indices[i] == png.Samples[i]);
    }
    // The input as a file of its own, interlaced or not, must be read or refused cleanly.
    try {
        ReadPngRgba(std::span(data, size));
    } catch (const TError&) {
    }
    return 0;
}
