#include "PngReader.h"

#include "Error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <spng.h>
#include <string>
#include <zlib.h>

namespace {

constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One decoded row of the widest accepted picture stays a few MiB even at 16 bits per channel.
constexpr std::uint32_t MaxWidth = 1u << 18;
constexpr std::uint32_t MaxHeight = 1u << 30;
// Of the ancillary chunks only tRNS reaches libspng; bound what it may hold of them anyway (it
// needs the cache to be at least one chunk).
constexpr std::size_t MaxChunkBytes = 1u << 24;
constexpr std::size_t MaxCachedChunkBytes = MaxChunkBytes;
// What a decoded row costs besides its bytes (the calls, the unfiltering set-up), so that a
// picture of a billion one-pixel rows counts as the work it is.
constexpr std::uint64_t RowOverhead = 256;
// What a decoded pixel costs besides its bytes: unpacking one of a few bits, looking up its palette
// entry or widening it takes about as long as moving two bytes, so that a picture of one-bit pixels
// counts as the work it is (bench/core_png_bombs.cpp measures the costliest shapes).
constexpr std::uint64_t PixelOverhead = 2;

constexpr int PaletteColorType = 3;
constexpr int Rgba16BytesPerPixel = 8;

[[noreturn]] void Fail(const std::string& what) {
    throw TError(ErrorKind::InvalidGraphic, "PNG picture " + what);
}

[[noreturn]] void FailDecode(int code) {
    Fail(std::string("is not valid: ") + spng_strerror(code));
}

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
           bytes[3];
}

// libspng reads the file through this, in order. Ancillary chunks other than tRNS are left out on
// the way: nothing here uses them, and libspng would hold them (and refuse a file with more than a
// thousand, however small). Errors of the source are carried across the C library as an exception
// to throw again once it has returned.
class TStream {
  public:
    explicit TStream(TByteSource& source) : Source(source) {}

    TByteSource& Source;
    std::exception_ptr Error;
    std::optional<std::uint64_t> ImageData; // where the latest image data chunk handed over starts

    static int Read(spng_ctx*, void* user, void* destination, std::size_t length) {
        auto& stream = *static_cast<TStream*>(user);
        try {
            return stream.Deliver(static_cast<std::uint8_t*>(destination), length) ? 0 : SPNG_IO_EOF;
        } catch (...) {
            stream.Error = std::current_exception();
            return SPNG_IO_ERROR;
        }
    }

    // Bytes of the source, through a read-ahead window so that the many small reads of chunk
    // headers and checksums cost no call to the source each.
    std::size_t Fetch(std::uint64_t at, std::span<std::uint8_t> out) {
        if (at >= WindowStart_ && at + out.size() <= WindowStart_ + Window_.size()) {
            std::memcpy(out.data(), Window_.data() + (at - WindowStart_), out.size());
            return out.size();
        }
        if (out.size() >= WindowBytes) return Source.ReadAt(at, out);
        Window_.resize(WindowBytes);
        Window_.resize(Source.ReadAt(at, Window_));
        WindowStart_ = at;
        const std::size_t count = std::min(out.size(), Window_.size());
        std::memcpy(out.data(), Window_.data(), count);
        return count;
    }

  private:
    static constexpr std::size_t WindowBytes = 1 << 16;
    static constexpr std::uint64_t SignatureBytes = 8;
    static constexpr std::uint64_t ChunkFrame = 12; // length, type and checksum around the data

    bool Deliver(std::uint8_t* destination, std::size_t length) {
        while (length > 0) {
            if (Offset_ == ChunkEnd_) NextChunk();
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(length, ChunkEnd_ - Offset_));
            const std::size_t got = Fetch(Offset_, std::span(destination, want));
            Offset_ += got;
            destination += got;
            length -= got;
            if (got < want) return false;
        }
        return true;
    }

    // Finds the next chunk to hand over, from a chunk boundary.
    void NextChunk() {
        for (;;) {
            std::array<std::uint8_t, 8> head{};
            if (Fetch(Offset_, head) < head.size()) {
                // What is left is no whole header; libspng finds the end itself.
                ChunkEnd_ = std::numeric_limits<std::uint64_t>::max();
                return;
            }
            const std::uint64_t end = Offset_ + ChunkFrame + BigEndian32(head.data());
            const std::uint8_t* type = head.data() + 4;
            const bool ancillary = (type[0] & 0x20) != 0;
            // The first chunk is always handed over, so that libspng still checks it is the header.
            const bool kept = Offset_ == SignatureBytes || !ancillary || std::memcmp(type, "tRNS", 4) == 0;
            if (kept) {
                if (std::memcmp(type, "IDAT", 4) == 0) ImageData = Offset_;
                ChunkEnd_ = end;
                return;
            }
            Offset_ = end;
        }
    }

    std::uint64_t Offset_ = 0;                // the next byte of the source to hand over
    std::uint64_t ChunkEnd_ = SignatureBytes; // where the part being handed over ends
    std::vector<std::uint8_t> Window_;
    std::uint64_t WindowStart_ = 0;
};

struct TContextDeleter {
    void operator()(spng_ctx* context) const noexcept { spng_ctx_free(context); }
};
using TContext = std::unique_ptr<spng_ctx, TContextDeleter>;

// An open file: libspng's context over the stream, and the header it read.
struct TPngFile {
    explicit TPngFile(TByteSource& source) : Stream(source) {}
    TStream Stream;
    TContext Context;
    spng_ihdr Header{};

    // A failure of libspng: the source's own error or bound first, as they are the cause.
    [[noreturn]] void Failed(int code) const {
        if (Stream.Error) std::rethrow_exception(Stream.Error);
        if (Stream.Source.TooLarge()) throw TError(ErrorKind::Read, "file too large");
        FailDecode(code);
    }
};

int Channels(int colorType) {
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

// A header libspng refused for its size: an empty picture says so, a huge one gives the bound.
[[noreturn]] void FailSize(TByteSource& source) {
    std::array<std::uint8_t, 8> size{}; // width and height, right after the IHDR chunk's type
    source.ReadAt(16, size);
    const std::uint32_t width = BigEndian32(size.data());
    const std::uint32_t height = BigEndian32(size.data() + 4);
    if (width == 0 || height == 0)
        Fail("is empty: " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    if (width > MaxWidth) Fail("is too large: at most " + std::to_string(MaxWidth) + " pixels wide are read");
    Fail("is too large: at most " + std::to_string(MaxHeight) + " pixels high are read");
}

// Opens the file and reads the header, with every size limit set before libspng allocates.
void Open(TPngFile& file) {
    std::array<std::uint8_t, sizeof Signature> head{};
    if (!IsPng(std::span(head.data(), file.Stream.Source.ReadAt(0, head)))) {
        if (file.Stream.Source.TooLarge()) throw TError(ErrorKind::Read, "file too large");
        Fail("is not valid: no PNG signature");
    }
    file.Context.reset(spng_ctx_new(0));
    if (!file.Context) throw TError(ErrorKind::Read, "PNG picture could not be read: out of memory");
    spng_ctx* ctx = file.Context.get();
    if (spng_set_image_limits(ctx, MaxWidth, MaxHeight) != 0 ||
        spng_set_chunk_limits(ctx, MaxChunkBytes, MaxCachedChunkBytes) != 0 ||
        spng_set_png_stream(ctx, &TStream::Read, &file.Stream) != 0)
        Fail("could not be read");
    if (const int code = spng_get_ihdr(ctx, &file.Header); code != 0) {
        if (code == SPNG_EWIDTH || code == SPNG_EHEIGHT || code == SPNG_EUSER_WIDTH ||
            code == SPNG_EUSER_HEIGHT)
            FailSize(file.Stream.Source);
        file.Failed(code);
    }
}

int Kept(std::uint32_t side) {
    return static_cast<int>(std::min<std::uint32_t>(side, TRgbaPicture::MaxSide));
}

void RequireAffordable(const spng_ihdr& header, int outBytesPerPixel) {
    const std::uint64_t cost =
        PngDecodeCost(header.width, header.height, header.interlace_method != 0,
                      Channels(header.color_type) * header.bit_depth, outBytesPerPixel);
    if (cost > MaxPngDecodeBytes)
        Fail("needs too much decoding: " + std::to_string(header.width) + " x " +
             std::to_string(header.height) + (header.interlace_method != 0 ? " interlaced" : "") +
             " would take " + std::to_string(cost >> 20) + " MiB, at most " +
             std::to_string(MaxPngDecodeBytes >> 20) + " MiB are decoded");
}

// A last image data chunk whose checksum is wrong or cut off means a damaged file, as for every
// chunk before it; libspng only looks at that checksum when asked for the chunks after it, which
// would also refuse files that merely end without their end chunk.
void CheckLastImageDataChecksum(TPngFile& file) {
    TStream& stream = file.Stream;
    if (!stream.ImageData) return;
    // The image data may go on in chunks that libspng did not need.
    std::uint64_t last = *stream.ImageData;
    std::uint32_t length = 0;
    for (std::uint64_t at = last;;) {
        std::array<std::uint8_t, 8> head{};
        if (stream.Fetch(at, head) < head.size() || std::memcmp(head.data() + 4, "IDAT", 4) != 0) break;
        last = at;
        length = BigEndian32(head.data());
        at += std::uint64_t{12} + length;
    }
    // The checksum covers the chunk's type and data.
    uLong crc = crc32(0, nullptr, 0);
    std::array<std::uint8_t, 1 << 16> piece{};
    const std::uint64_t end = last + 8 + length;
    for (std::uint64_t at = last + 4; at < end;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), end - at));
        const std::size_t got = stream.Fetch(at, std::span(piece.data(), want));
        crc = crc32(crc, piece.data(), static_cast<uInt>(got));
        if (got < want) break;
        at += got;
    }
    std::array<std::uint8_t, 4> stored{};
    if (stream.Fetch(end, stored) < stored.size()) {
        if (stream.Source.TooLarge()) throw TError(ErrorKind::Read, "file too large");
        Fail("is not valid: cut short in its last image data chunk's checksum");
    }
    if (BigEndian32(stored.data()) != static_cast<std::uint32_t>(crc)) FailDecode(SPNG_ECHUNK_CRC);
}

// Decodes rows until every kept row has its final pixels, calling keep(rowNumber, row) for each
// decoded row that lies within the kept height. An interlaced picture hands rows over pass by pass,
// each time with only that pass's pixels written, so keep must merge.
template <class Keep>
void DecodeRows(TPngFile& file, int format, std::size_t rowBytes, int keptHeight, Keep&& keep) {
    spng_ctx* ctx = file.Context.get();
    const int flags = SPNG_DECODE_PROGRESSIVE | (format == SPNG_FMT_PNG ? 0 : SPNG_DECODE_TRNS);
    if (const int code = spng_decode_image(ctx, nullptr, 0, format, flags); code != 0) file.Failed(code);
    std::vector<std::uint8_t> row(rowBytes);
    const bool interlaced = file.Header.interlace_method != 0;
    for (;;) {
        spng_row_info info{};
        const int infoCode = spng_get_row_info(ctx, &info);
        // Passes that hold no pixel (those of a picture one pixel high) leave the last row without
        // the end mark; the end shows here instead.
        if (infoCode == SPNG_EOI) break;
        if (infoCode != 0) file.Failed(infoCode);
        // Rows past the kept ones matter only while a later pass may still reach kept rows.
        if (static_cast<std::int64_t>(info.row_num) >= keptHeight && (!interlaced || info.pass == 6)) return;
        const bool kept = static_cast<std::int64_t>(info.row_num) < keptHeight;
        if (kept) keep.Before(info.row_num, row);
        const int code = spng_decode_row(ctx, row.data(), row.size());
        if (code != 0 && code != SPNG_EOI) file.Failed(code);
        if (kept) keep.After(info.row_num, row);
        if (code == SPNG_EOI) break;
    }
    // The whole image data was read: its last checksum too.
    CheckLastImageDataChecksum(file);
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

std::uint64_t RowCost(std::uint64_t pixels, int bitsPerPixel, int outBytesPerPixel) {
    return (pixels * static_cast<std::uint64_t>(bitsPerPixel) + 7) / 8 + 1 +
           pixels * (static_cast<std::uint64_t>(outBytesPerPixel) + PixelOverhead) + RowOverhead;
}

} // namespace

bool IsPng(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof Signature && std::memcmp(bytes.data(), Signature, sizeof Signature) == 0;
}

std::uint64_t PngDecodeCost(std::uint32_t width, std::uint32_t height, bool interlaced, int bitsPerPixel,
                            int outBytesPerPixel) {
    const std::uint64_t kept = std::min<std::uint32_t>(height, TRgbaPicture::MaxSide);
    if (!interlaced) return kept * RowCost(width, bitsPerPixel, outBytesPerPixel);
    struct TPass {
        std::uint32_t X0, Y0, DX, DY;
    };
    constexpr TPass Adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::uint64_t cost = 0;
    for (std::size_t p = 0; p < std::size(Adam7); ++p) {
        const TPass& pass = Adam7[p];
        // The last pass is left once it passes the kept rows; the others are decoded whole.
        const std::uint64_t rowsDecoded = p + 1 == std::size(Adam7) ? kept : height;
        if (width <= pass.X0 || rowsDecoded <= pass.Y0) continue;
        const std::uint64_t pixels = (width - pass.X0 + pass.DX - 1) / pass.DX;
        const std::uint64_t rows = (rowsDecoded - pass.Y0 + pass.DY - 1) / pass.DY;
        cost += rows * RowCost(pixels, bitsPerPixel, outBytesPerPixel);
    }
    return cost;
}

TRgbaPicture ReadPngRgba(TByteSource& source) {
    TPngFile file(source);
    Open(file);
    const spng_ihdr& header = file.Header;
    RequireAffordable(header, Rgba16BytesPerPixel);
    TRgbaPicture picture;
    picture.SourceWidth = static_cast<int>(header.width);
    picture.SourceHeight = static_cast<int>(header.height);
    picture.Width = Kept(header.width);
    picture.Height = Kept(header.height);
    picture.Pixels.assign(std::size_t(picture.Width) * std::size_t(picture.Height) * 4, 0);
    DecodeRows(file, SPNG_FMT_RGBA16, std::size_t{header.width} * Rgba16BytesPerPixel, picture.Height,
               TRgbaKeeper{picture});
    return picture;
}

TRgbaPicture ReadPngRgba(std::span<const std::uint8_t> bytes) {
    TMemorySource source(bytes);
    return ReadPngRgba(source);
}

bool ReadIndexedPng(TByteSource& source, TIndexedPng& out) {
    TPngFile file(source);
    Open(file);
    const spng_ihdr& header = file.Header;
    if (header.color_type != PaletteColorType) return false;
    RequireAffordable(header, 0);
    TIndexedPng png;
    png.Width = Kept(header.width);
    png.Height = Kept(header.height);
    png.BitsPerPixel = header.bit_depth;
    spng_plte plte{};
    if (const int code = spng_get_plte(file.Context.get(), &plte); code != 0) file.Failed(code);
    png.ColorCount = static_cast<int>(std::min<std::uint32_t>(plte.n_entries, 256));
    for (int i = 0; i < png.ColorCount; ++i)
        png.Colors[i] = TColorEntry{plte.entries[i].blue, plte.entries[i].green, plte.entries[i].red, 0};
    png.Indices.assign(std::size_t(png.Width) * std::size_t(png.Height), 0);
    const std::size_t rowBytes = (std::size_t{header.width} * header.bit_depth + 7) / 8;
    DecodeRows(file, SPNG_FMT_PNG, rowBytes, png.Height, TIndexKeeper{png});
    out = std::move(png);
    return true;
}

bool ReadIndexedPng(std::span<const std::uint8_t> bytes, TIndexedPng& out) {
    TMemorySource source(bytes);
    return ReadIndexedPng(source, out);
}
