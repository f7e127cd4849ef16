// Reads arbitrary bytes as a JPEG picture. Besides what the sanitizers catch, checks that what
// comes back is within the kept area, opaque and consistent with the size the file gives.

#include "Error.h"
#include "JpegReader.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const TRgbaPicture picture = ReadJpegRgba(std::span(data, size));
        Require(picture.Width >= 1 && picture.Width <= TRgbaPicture::MaxSide);
        Require(picture.Height >= 1 && picture.Height <= TRgbaPicture::MaxSide);
        Require(picture.Width <= picture.SourceWidth && picture.Height <= picture.SourceHeight);
        Require(picture.Pixels.size() == std::size_t(picture.Width) * std::size_t(picture.Height) * 4);
        for (std::size_t i = 3; i < picture.Pixels.size(); i += 4)
            Require(picture.Pixels[i] == 255);
    } catch (const TError&) {
    }
    return 0;
}
