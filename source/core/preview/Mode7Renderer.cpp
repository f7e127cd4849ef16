#include "Mode7Renderer.h"

#include "Error.h"
#include "UMode7Data.h"

#include <algorithm>

namespace {

// A 13-bit register value: bits above bit 12 are not stored, bit 12 is the sign.
int SignExtend13(int value) {
    return ((value & 0x1FFF) ^ 0x1000) - 0x1000;
}

// The scroll-minus-centre differences reach the multiplier as 10 bits plus the sign taken from bit 13
// of the 14-bit difference, so a scroll more than 1023 pixels away from the centre wraps around.
int ClipOffset(int difference) {
    return (difference & 0x2000) ? (difference | ~1023) : (difference & 1023);
}

// The multiplier hands over each product without its low 6 bits: every term of the line's start
// point is rounded down to a quarter pixel before the terms are added. The per-pixel step (A, C)
// is added in full. This is where a frame drifts by a pixel against exact arithmetic.
int Truncated(int product) {
    return product & ~63;
}

} // namespace

TPlanePosition Mode7LineStart(const TMode7Registers& r, int row) {
    if (row < 0 || row >= Mode7Screen::Height) throw TError(ErrorKind::Range, "picture row out of range");
    const int lineCounter = row + Mode7Screen::FirstLineCounter;
    const int x0 = SignExtend13(r.X0);
    const int y0 = SignExtend13(r.Y0);
    const int dh = ClipOffset(SignExtend13(r.H) - x0);
    const int dv = ClipOffset(SignExtend13(r.V) - y0);
    // Every product is at most 2^15 * 2^10, so the sums stay far inside 32 bits.
    return {Truncated(r.A * dh) + Truncated(r.B * dv) + Truncated(r.B * lineCounter) + x0 * 256,
            Truncated(r.C * dh) + Truncated(r.D * dv) + Truncated(r.D * lineCounter) + y0 * 256};
}

namespace {

template <TScreenOver Over>
void RenderLine(const TMode7Data& data, const TMode7Registers& r, int row, std::uint8_t* out) {
    const TPlanePosition start = Mode7LineStart(r, row);
    const std::uint8_t* tilemap = data.Tilemap.data();
    const std::uint8_t* tiles = data.Tiles.data();
    int planeX = start.X;
    int planeY = start.Y;
    for (int x = 0; x < Mode7Screen::Width; ++x, planeX += r.A, planeY += r.C) {
        const int px = planeX >> 8;
        const int py = planeY >> 8;
        const int inTile = (py & 7) * 8 + (px & 7);
        if constexpr (Over != TScreenOver::Wrap) {
            if ((px | py) & ~1023) {
                out[x] = Over == TScreenOver::Transparent ? 0 : tiles[inTile];
                continue;
            }
        }
        const int tile = tilemap[((py >> 3) & 127) * TMode7Data::MapCells + ((px >> 3) & 127)];
        out[x] = tiles[tile * TMode7Data::TileBytes + inTile];
    }
}

} // namespace

void RenderMode7(const TMode7Data& data, const TMode7Lines& lines, TScreenOver over,
                 std::span<std::uint8_t, Mode7Screen::PixelCount> pixels) {
    for (int row = 0; row < Mode7Screen::Height; ++row) {
        std::uint8_t* out = pixels.data() + static_cast<std::size_t>(row) * Mode7Screen::Width;
        const TMode7Registers& r = lines[row];
        if (!r.Shown) {
            std::fill_n(out, Mode7Screen::Width, std::uint8_t{0});
            continue;
        }
        switch (over) {
        case TScreenOver::Wrap:
            RenderLine<TScreenOver::Wrap>(data, r, row, out);
            break;
        case TScreenOver::Transparent:
            RenderLine<TScreenOver::Transparent>(data, r, row, out);
            break;
        case TScreenOver::Tile0:
            RenderLine<TScreenOver::Tile0>(data, r, row, out);
            break;
        }
    }
}

void RenderMode7(const TMode7Data& data, const TMode7Lines& lines, TScreenOver over, TIndexedPicture& frame) {
    if (frame.Width() != Mode7Screen::Width || frame.Height() != Mode7Screen::Height)
        frame.SetSize(Mode7Screen::Width, Mode7Screen::Height);
    data.ApplyPalette(frame);
    RenderMode7(data, lines, over,
                std::span<std::uint8_t, Mode7Screen::PixelCount>(frame.Data(), frame.ByteCount()));
}

std::vector<std::uint8_t> EncodeMatrixTables(const TMode7Lines& lines) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(4 * 2 * lines.size());
    auto put = [&bytes](std::int16_t value) {
        const auto word = static_cast<std::uint16_t>(value);
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    };
    for (const TMode7Registers& r : lines)
        put(r.A);
    for (const TMode7Registers& r : lines)
        put(r.B);
    for (const TMode7Registers& r : lines)
        put(r.C);
    for (const TMode7Registers& r : lines)
        put(r.D);
    return bytes;
}
