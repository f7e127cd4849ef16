#include "PngWriter.h"

#include "BmpWriter.h"
#include "ConsoleColour.h"
#include "Error.h"
#include "FileIO.h"

#include <cstdlib>
#include <memory>
#include <spng.h>

namespace {

struct TContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
struct TBufferFree {
    void operator()(void* buffer) const { std::free(buffer); }
};

void Check(int code) {
    if (code != 0) throw TError(ErrorKind::Write, std::string("Cannot encode PNG. ") + spng_strerror(code));
}

} // namespace

std::uint8_t ConsoleChannel(std::uint8_t tableValue) {
    return static_cast<std::uint8_t>(ConsoleColour::Shown(tableValue >> 3));
}

namespace {

// The PNG of one image: its header, an optional palette and its rows (top first, packed).
std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height, std::uint8_t colorType,
                                    spng_plte* palette, const std::uint8_t* rows, std::size_t size) {
    std::unique_ptr<spng_ctx, TContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) throw TError(ErrorKind::Write, "Cannot encode PNG. Out of memory");
    Check(spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1));

    spng_ihdr header{};
    header.width = width;
    header.height = height;
    header.bit_depth = 8;
    header.color_type = colorType;
    Check(spng_set_ihdr(context.get(), &header));
    if (palette) Check(spng_set_plte(context.get(), palette));
    Check(spng_encode_image(context.get(), rows, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));

    std::size_t length = 0;
    int error = 0;
    std::unique_ptr<void, TBufferFree> buffer(spng_get_png_buffer(context.get(), &length, &error));
    Check(error);
    if (!buffer) throw TError(ErrorKind::Write, "Cannot encode PNG. Out of memory");
    const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
    return {bytes, bytes + length};
}

} // namespace

std::vector<std::uint8_t> EncodePng8(const TIndexedPicture& picture) {
    spng_plte palette{};
    palette.n_entries = 256;
    for (std::size_t i = 0; i < picture.ColorTable.size(); ++i) {
        const TColorEntry& entry = picture.ColorTable[i];
        palette.entries[i] = {ConsoleChannel(entry.Red), ConsoleChannel(entry.Green),
                              ConsoleChannel(entry.Blue), 255};
    }
    return EncodePng(static_cast<std::uint32_t>(picture.Width()),
                     static_cast<std::uint32_t>(picture.Height()), SPNG_COLOR_TYPE_INDEXED, &palette,
                     picture.Data(), picture.ByteCount());
}

std::vector<std::uint8_t> EncodePngRgb(int width, int height, std::span<const std::uint8_t> rgb) {
    return EncodePng(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                     SPNG_COLOR_TYPE_TRUECOLOR, nullptr, rgb.data(), rgb.size());
}

void WritePngFile(const std::string& path, const TIndexedPicture& picture) {
    ReplaceFileAtomically(path, EncodePng8(picture));
}

bool IsPngFileName(const std::string& path) {
    return HasFileEnding(path, ".png");
}

std::vector<std::uint8_t> EncodePictureFile(const std::string& path, const TIndexedPicture& picture) {
    return IsPngFileName(path) ? EncodePng8(picture) : EncodeBmp8(picture);
}

void WritePictureFile(const std::string& path, const TIndexedPicture& picture) {
    ReplaceFileAtomically(path, EncodePictureFile(path, picture));
}
