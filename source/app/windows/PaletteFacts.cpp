#include "PaletteFacts.h"

#include "Mode7Formats.h"

#include <bitset>

namespace {

QString Hex(unsigned value, int digits) {
    return QStringLiteral("$%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString Counted(std::uint32_t count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(count == 1 ? one : many));
}

} // namespace

TPaletteFacts CountPaletteUse(const TMode7Data& data) {
    TPaletteFacts facts;
    const TIndexedPicture& map = data.MapPicture;
    for (int y = 0; y < map.Height(); ++y) {
        const std::uint8_t* row = map.Row(y);
        for (int x = 0; x < map.Width(); ++x)
            ++facts.MapPixels[row[x]];
    }
    std::bitset<TMode7Data::TileSlots> placed;
    for (const std::uint8_t tile : data.Tilemap)
        placed.set(tile);
    for (int tile = 0; tile < TMode7Data::TileSlots; ++tile) {
        if (!placed.test(static_cast<std::size_t>(tile))) continue;
        std::bitset<256> held;
        const std::size_t first = static_cast<std::size_t>(tile) * TMode7Data::TileBytes;
        for (std::size_t n = 0; n < TMode7Data::TileBytes; ++n)
            held.set(data.Tiles[first + n]);
        for (std::size_t index = 0; index < 256; ++index)
            if (held.test(index)) ++facts.Tiles[index];
    }
    return facts;
}

QString PaletteEntryText(const TMode7Data& data, const TPaletteFacts& facts, int index) {
    const auto at = static_cast<std::size_t>(index & 0xFF);
    const TColorEntry& color = data.Palette[at];
    return QStringLiteral("entry %1 (%2)\nred %3, green %4, blue %5\npalette file word %6\n%7, %8")
        .arg(index & 0xFF)
        .arg(Hex(static_cast<unsigned>(index & 0xFF), 2))
        .arg(color.Red)
        .arg(color.Green)
        .arg(color.Blue)
        .arg(Hex(EncodeColor(color), 4))
        .arg(Counted(facts.MapPixels[at], "map pixel", "map pixels"))
        .arg(Counted(facts.Tiles[at], "tile", "tiles"));
}

QString TileSlotText(const TMode7Data& data, int tile) {
    tile &= 0xFF;
    std::uint32_t cells = 0;
    for (const std::uint8_t entry : data.Tilemap)
        if (entry == tile) ++cells;
    // In the interleaved VRAM image tile bytes are the high bytes of the words, one per pixel.
    return QStringLiteral("tile %1\n%2\nVRAM word %3")
        .arg(tile)
        .arg(Counted(cells, "cell uses it", "cells use it"))
        .arg(Hex(static_cast<unsigned>(tile * TMode7Data::TileBytes), 4));
}
