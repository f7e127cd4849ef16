#include "CellClip.h"

#include "Mode7Formats.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int Side = TMode7Data::CellSide;
constexpr int Cells = TMode7Data::MapCells;

// Layout, little-endian: the magic, the source's length (16 bits) and bytes, columns and rows
// (16 bits each, 1 to 128), one tile number per cell row by row, then the pixels as 16-bit words.
constexpr char Magic[8] = {'T', 'W', 'C', 'E', 'L', 'L', 'S', '1'};
constexpr std::size_t MaxSource = 1024;

void Put16(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

// Reads forward through untrusted bytes; every read is checked against what is left.
class TReader {
  public:
    explicit TReader(std::span<const std::uint8_t> bytes) : Bytes(bytes) {}
    bool Take(std::size_t count, std::span<const std::uint8_t>& part) {
        if (count > Bytes.size() - At) return false;
        part = Bytes.subspan(At, count);
        At += count;
        return true;
    }
    bool Take16(int& value) {
        std::span<const std::uint8_t> part;
        if (!Take(2, part)) return false;
        value = part[0] | part[1] << 8;
        return true;
    }
    bool AtEnd() const { return At == Bytes.size(); }

  private:
    std::span<const std::uint8_t> Bytes;
    std::size_t At = 0;
};

} // namespace

bool TPixelBlock::Whole() const {
    return Columns >= 0 && Rows >= 0 &&
           Colours.size() == static_cast<std::size_t>(Width()) * static_cast<std::size_t>(Height());
}

std::array<std::uint16_t, TMode7Data::TileSlots> PaletteWords(const TPalette& palette) {
    std::array<std::uint16_t, TMode7Data::TileSlots> words{};
    for (std::size_t e = 0; e < words.size(); ++e)
        words[e] = EncodeColor(palette[e]);
    return words;
}

namespace {

// What the tiles of the numbers draw, in the palette's console colours.
TPixelBlock DrawnPixels(const TMode7Data& data, const TCellBlock& numbers) {
    TPixelBlock block{numbers.Columns, numbers.Rows, {}};
    if (numbers.Empty()) return block;
    const auto words = PaletteWords(data.Palette);
    block.Colours.resize(static_cast<std::size_t>(block.Width()) * static_cast<std::size_t>(block.Height()));
    for (int y = 0; y < block.Height(); ++y)
        for (int x = 0; x < block.Width(); ++x) {
            const std::uint8_t tile =
                numbers.Tiles[static_cast<std::size_t>((y / Side) * block.Columns + x / Side)];
            const std::uint8_t index = data.Tiles[static_cast<std::size_t>(tile) * TMode7Data::TileBytes +
                                                  static_cast<std::size_t>((y % Side) * Side + x % Side)];
            block.Colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(block.Width()) +
                          static_cast<std::size_t>(x)] = words[index];
        }
    return block;
}

} // namespace

TPixelBlock CopyCellPixels(const TMode7Data& data, const TCellRect& rect) {
    // The same clipping as the numbers' copy, so that both describe one rectangle.
    return DrawnPixels(data, CopyCells(data, rect));
}

TPixelBlock PixelBlockFromRgba(std::span<const std::uint8_t> rgba, int width, int height) {
    TPixelBlock block;
    if (width <= 0 || height <= 0 ||
        rgba.size() / 4 / static_cast<std::size_t>(width) < static_cast<std::size_t>(height))
        return block;
    const int keptWidth = std::min(width, TMode7Data::MapSide);
    const int keptHeight = std::min(height, TMode7Data::MapSide);
    block.Columns = (keptWidth + Side - 1) / Side;
    block.Rows = (keptHeight + Side - 1) / Side;
    block.Colours.assign(static_cast<std::size_t>(block.Width()) * static_cast<std::size_t>(block.Height()),
                         0);
    for (int y = 0; y < keptHeight; ++y)
        for (int x = 0; x < keptWidth; ++x) {
            const std::uint8_t* p =
                rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)) *
                                  4;
            const TColorEntry colour = p[3] == 0 ? TColorEntry{} : TColorEntry{p[2], p[1], p[0], 0};
            block.Colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(block.Width()) +
                          static_cast<std::size_t>(x)] = EncodeColor(colour);
        }
    return block;
}

bool NumbersShowPixels(const TMode7Data& data, const TCellBlock& numbers, const TPixelBlock& pixels) {
    if (numbers.Empty() || numbers.Columns != pixels.Columns || numbers.Rows != pixels.Rows ||
        numbers.Tiles.size() !=
            static_cast<std::size_t>(numbers.Columns) * static_cast<std::size_t>(numbers.Rows) ||
        !pixels.Whole())
        return false;
    return DrawnPixels(data, numbers) == pixels;
}

std::vector<std::uint8_t> EncodeCellClip(const TCellClip& clip) {
    std::vector<std::uint8_t> out(std::begin(Magic), std::end(Magic));
    const std::size_t source = std::min(clip.Source.size(), MaxSource);
    Put16(out, source);
    out.insert(out.end(), clip.Source.begin(), clip.Source.begin() + static_cast<std::ptrdiff_t>(source));
    Put16(out, static_cast<std::size_t>(clip.Numbers.Columns));
    Put16(out, static_cast<std::size_t>(clip.Numbers.Rows));
    out.insert(out.end(), clip.Numbers.Tiles.begin(), clip.Numbers.Tiles.end());
    for (const std::uint16_t word : clip.Pixels.Colours)
        Put16(out, word);
    return out;
}

std::optional<TCellClip> DecodeCellClip(std::span<const std::uint8_t> bytes) {
    TReader in(bytes);
    std::span<const std::uint8_t> part;
    if (!in.Take(sizeof(Magic), part) || std::memcmp(part.data(), Magic, sizeof(Magic)) != 0) return {};
    TCellClip clip;
    int length = 0;
    if (!in.Take16(length) || static_cast<std::size_t>(length) > MaxSource ||
        !in.Take(static_cast<std::size_t>(length), part))
        return {};
    clip.Source.assign(part.begin(), part.end());
    int columns = 0;
    int rows = 0;
    if (!in.Take16(columns) || !in.Take16(rows) || columns < 1 || columns > Cells || rows < 1 || rows > Cells)
        return {};
    const std::size_t count = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    if (!in.Take(count, part)) return {};
    clip.Numbers = {columns, rows, {part.begin(), part.end()}};
    clip.Pixels.Columns = columns;
    clip.Pixels.Rows = rows;
    const std::size_t words = count * TMode7Data::TileBytes;
    if (!in.Take(words * 2, part) || !in.AtEnd()) return {};
    clip.Pixels.Colours.resize(words);
    for (std::size_t i = 0; i < words; ++i) {
        const int word = part[2 * i] | part[2 * i + 1] << 8;
        if (word & 0x8000) return {}; // not a console colour
        clip.Pixels.Colours[i] = static_cast<std::uint16_t>(word);
    }
    return clip;
}
