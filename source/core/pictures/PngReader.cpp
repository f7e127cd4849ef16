#include "PngReader.h"

#include "Error.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <spng.h>
#include <string>

namespace {

constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One decoded row of the widest accepted picture stays a few MiB even at 16 bits per channel.
constexpr std::uint32_t MaxWidth = 1u << 18;
constexpr std::uint32_t MaxHeight = 1u << 30;
// Ancillary chunks are never used here; bound what libspng may hold of them (it needs the cache
// to be at least one chunk).
constexpr std::size_t MaxChunkBytes = 1u << 24;
constexpr std::size_t MaxCachedChunkBytes = MaxChunkBytes;

constexpr int PaletteColorType = 3;

[[noreturn]] void Fail(const std::string& what) {
    throw TError(ErrorKind::InvalidGraphic, "PNG picture " + what);
}

[[noreturn]] void FailDecode(int code) {
    Fail(std::string("is not valid: ") + spng_strerror(code));
}

struct TContextDeleter {
    void operator()(spng_ctx* context) const noexcept { spng_ctx_free(context); }
};
using TContext = std::unique_ptr<spng_ctx, TContextDeleter>;

// Opens the bytes and reads the header, with every size limit set before libspng allocates.
TContext Open(std::span<const std::uint8_t> bytes, spng_ihdr& header) {
    if (!IsPng(bytes)) Fail("is not valid: no PNG signature");
    TContext context(spng_ctx_new(0));
    if (!context) throw TError(ErrorKind::Read, "PNG picture could not be read: out of memory");
    spng_ctx* ctx = context.get();
    if (spng_set_image_limits(ctx, MaxWidth, MaxHeight) != 0 ||
        spng_set_chunk_limits(ctx, MaxChunkBytes, MaxCachedChunkBytes) != 0 ||
        spng_set_png_buffer(ctx, bytes.data(), bytes.size()) != 0)
        Fail("could not be read");
    if (const int code = spng_get_ihdr(ctx, &header); code != 0) {
        if (code == SPNG_EWIDTH || code == SPNG_EHEIGHT || code == SPNG_EUSER_WIDTH ||
            code == SPNG_EUSER_HEIGHT)
            Fail("is too large: at most " + std::to_string(MaxWidth) + " pixels wide are read");
        FailDecode(code);
    }
    return context;
}

// Decodes rows until every kept row has its final pixels, calling keep(rowNumber, row) for each
// decoded row that lies within the kept height. An interlaced picture hands rows over pass by pass,
// each time with only that pass's pixels written, so keep must merge.
template <class Keep>
void DecodeRows(spng_ctx* ctx, const spng_ihdr& header, int format, std::size_t rowBytes, int keptHeight,
                Keep&& keep) {
    const int flags = SPNG_DECODE_PROGRESSIVE | (format == SPNG_FMT_PNG ? 0 : SPNG_DECODE_TRNS);
    if (const int code = spng_decode_image(ctx, nullptr, 0, format, flags); code != 0) FailDecode(code);
    std::vector<std::uint8_t> row(rowBytes);
    const bool interlaced = header.interlace_method != 0;
    for (;;) {
        spng_row_info info{};
        if (const int code = spng_get_row_info(ctx, &info); code != 0) FailDecode(code);
        // Rows past the kept ones matter only while a later pass may still reach kept rows.
        if (static_cast<std::int64_t>(info.row_num) >= keptHeight && (!interlaced || info.pass == 6)) return;
        const bool kept = static_cast<std::int64_t>(info.row_num) < keptHeight;
        if (kept) keep.Before(info.row_num, row);
        const int code = spng_decode_row(ctx, row.data(), row.size());
        if (code != 0 && code != SPNG_EOI) FailDecode(code);
        if (kept) keep.After(info.row_num, row);
        if (code == SPNG_EOI) return;
    }
}

int Kept(std::uint32_t side) {
    return static_cast<int>(std::min<std::uint32_t>(side, TRgbaPicture::MaxSide));
}

// Sixteen-bit channels composited over black and rounded to eight bits.
struct TRgbaKeeper {
    TRgbaPicture& Picture;

    void Before(std::uint32_t y, std::vector<std::uint8_t>& row) const {
        // Give back what earlier passes left in this row, so that the merge keeps it.
        auto* wide = reinterpret_cast<std::uint16_t*>(row.data());
        const std::uint8_t* kept = Picture.Pixels.data() + std::size_t{y} * Picture.Width * 4;
        for (int i = 0; i < Picture.Width * 4; ++i)
            wide[i] = static_cast<std::uint16_t>(kept[i] * 257);
        // Alpha is already composited into the kept colour; opaque stays opaque, clear stays clear.
        for (int x = 0; x < Picture.Width; ++x)
            wide[x * 4 + 3] = kept[x * 4 + 3] == 0 ? 0 : 65535;
    }

    void After(std::uint32_t y, const std::vector<std::uint8_t>& row) const {
        std::uint8_t* kept = Picture.Pixels.data() + std::size_t{y} * Picture.Width * 4;
        for (int x = 0; x < Picture.Width; ++x) {
            std::uint16_t pixel[4];
            std::memcpy(pixel, row.data() + std::size_t(x) * 8, 8);
            const std::uint64_t alpha = pixel[3];
            constexpr std::uint64_t Scale = 65535ull * 257ull;
            for (int c = 0; c < 3; ++c)
                kept[x * 4 + c] = static_cast<std::uint8_t>((pixel[c] * alpha + Scale / 2) / Scale);
            kept[x * 4 + 3] = alpha == 0 ? 0 : 255;
        }
    }
};

// Packed colour indices, one byte each once unpacked.
struct TIndexKeeper {
    TIndexedPng& Png;

    void Before(std::uint32_t y, std::vector<std::uint8_t>& row) const {
        // Repack what earlier passes left, most significant bits first as the file stores them.
        const int bits = Png.BitsPerPixel;
        const std::uint8_t* kept = Png.Indices.data() + std::size_t{y} * Png.Width;
        const int perByte = 8 / bits;
        for (int x = 0; x < Png.Width; ++x) {
            const int shift = 8 - bits * (x % perByte + 1);
            std::uint8_t& byte = row[x / perByte];
            const auto mask = static_cast<std::uint8_t>(((1 << bits) - 1) << shift);
            byte = static_cast<std::uint8_t>((byte & ~mask) | ((kept[x] << shift) & mask));
        }
    }

    void After(std::uint32_t y, const std::vector<std::uint8_t>& row) const {
        const int bits = Png.BitsPerPixel;
        std::uint8_t* kept = Png.Indices.data() + std::size_t{y} * Png.Width;
        const int perByte = 8 / bits;
        for (int x = 0; x < Png.Width; ++x) {
            const int shift = 8 - bits * (x % perByte + 1);
            kept[x] = static_cast<std::uint8_t>((row[x / perByte] >> shift) & ((1 << bits) - 1));
        }
    }
};

} // namespace

bool IsPng(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof Signature && std::memcmp(bytes.data(), Signature, sizeof Signature) == 0;
}

TRgbaPicture ReadPngRgba(std::span<const std::uint8_t> bytes) {
    spng_ihdr header{};
    const TContext context = Open(bytes, header);
    TRgbaPicture picture;
    picture.SourceWidth = static_cast<int>(header.width);
    picture.SourceHeight = static_cast<int>(header.height);
    picture.Width = Kept(header.width);
    picture.Height = Kept(header.height);
    picture.Pixels.assign(std::size_t(picture.Width) * std::size_t(picture.Height) * 4, 0);
    DecodeRows(context.get(), header, SPNG_FMT_RGBA16, std::size_t{header.width} * 8, picture.Height,
               TRgbaKeeper{picture});
    return picture;
}

bool ReadIndexedPng(std::span<const std::uint8_t> bytes, TIndexedPng& out) {
    spng_ihdr header{};
    const TContext context = Open(bytes, header);
    if (header.color_type != PaletteColorType) return false;
    TIndexedPng png;
    png.Width = Kept(header.width);
    png.Height = Kept(header.height);
    png.BitsPerPixel = header.bit_depth;
    spng_plte plte{};
    if (const int code = spng_get_plte(context.get(), &plte); code != 0) FailDecode(code);
    png.ColorCount = static_cast<int>(std::min<std::uint32_t>(plte.n_entries, 256));
    for (int i = 0; i < png.ColorCount; ++i)
        png.Colors[i] = TColorEntry{plte.entries[i].blue, plte.entries[i].green, plte.entries[i].red, 0};
    png.Indices.assign(std::size_t(png.Width) * std::size_t(png.Height), 0);
    const std::size_t rowBytes = (std::size_t{header.width} * header.bit_depth + 7) / 8;
    DecodeRows(context.get(), header, SPNG_FMT_PNG, rowBytes, png.Height, TIndexKeeper{png});
    out = std::move(png);
    return true;
}
