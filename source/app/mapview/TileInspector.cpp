#include "TileInspector.h"

#include "UMode7Data.h"

#include <algorithm>

namespace {

// Four hexadecimal digits with the "$" that SNES assemblers and debuggers write.
QString VRAMWord(int word) {
    return QStringLiteral("$%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

bool IsLostCell(const TTileUsage& usage, int column, int row) {
    // The list is in scan order: row by row, left to right.
    const auto before = [](const TCellPosition& a, const TCellPosition& b) {
        return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column;
    };
    return std::binary_search(usage.LostCells.begin(), usage.LostCells.end(), TCellPosition{column, row},
                              before);
}

QString TileInspectorText(const TMode7Data& data, const TTileUsage& usage, int column, int row) {
    const int entry = row * TMode7Data::MapCells + column;
    const int tile = data.Tilemap[static_cast<std::size_t>(entry)];
    const int uses = usage.Uses[static_cast<std::size_t>(tile)];
    // In Mode 7 video memory the tilemap fills the low bytes of words 0 to 16,383, one entry per
    // word in map order, and tile t's 64 pixels the high bytes from word t * 64 on.
    QString text = QStringLiteral("cell %1, %2: tile %3, used by %4 %5")
                       .arg(column)
                       .arg(row)
                       .arg(tile)
                       .arg(uses)
                       .arg(uses == 1 ? QStringLiteral("cell") : QStringLiteral("cells"));
    if (IsLostCell(usage, column, row)) text += QStringLiteral(", lost: no tile holds its pixels");
    text += QStringLiteral("\ntilemap entry at VRAM word %1").arg(VRAMWord(entry));
    text += QStringLiteral("\nfirst pixel of tile %1 at VRAM word %2")
                .arg(tile)
                .arg(VRAMWord(tile * TMode7Data::TileBytes));
    return text;
}
