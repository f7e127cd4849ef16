// Reads arbitrary bytes as a PNG picture, both as true colour and as a palette picture. Besides what
// the sanitizers catch, checks that what comes back is within the kept area and consistent.

#include "Error.h"
#include "PngReader.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const TRgbaPicture picture = ReadPngRgba(bytes);
        Require(picture.Width >= 0 && picture.Width <= TRgbaPicture::MaxSide);
        Require(picture.Height >= 0 && picture.Height <= TRgbaPicture::MaxSide);
        Require(picture.Pixels.size() == std::size_t(picture.Width) * std::size_t(picture.Height) * 4);
        for (std::size_t i = 0; i < picture.Pixels.size(); i += 4) {
            const std::uint8_t alpha = picture.Pixels[i + 3];
            Require(alpha == 0 || alpha == 255);
            if (alpha == 0)
                Require(picture.Pixels[i] == 0 && picture.Pixels[i + 1] == 0 && picture.Pixels[i + 2] == 0);
        }
    } catch (const TError&) {
    }
    try {
        TIndexedPng png;
        if (ReadIndexedPng(bytes, png)) {
            Require(png.Indices.size() == std::size_t(png.Width) * std::size_t(png.Height));
            Require(png.ColorCount >= 0 && png.ColorCount <= 256);
            for (std::uint8_t index : png.Indices)
                Require(index < (1 << png.BitsPerPixel));
        }
    } catch (const TError&) {
    }
    return 0;
}
