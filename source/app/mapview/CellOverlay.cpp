#include "CellOverlay.h"

#include <QPainter>

namespace {

constexpr int Side = TMode7Data::CellSide;

QRect CellRect(int column, int row) {
    return {column * Side, row * Side, Side, Side};
}

} // namespace

void TCellOverlay::SetLostCells(const std::vector<TCellPosition>& cells) {
    Lost_.reset();
    for (const TCellPosition& cell : cells)
        if (cell.Column >= 0 && cell.Column < TMode7Data::MapCells && cell.Row >= 0 &&
            cell.Row < TMode7Data::MapCells)
            Lost_.set(static_cast<std::size_t>(cell.Row * TMode7Data::MapCells + cell.Column));
    ShowsLost_ = true;
}

void TCellOverlay::ClearLostCells() {
    Lost_.reset();
    ShowsLost_ = false;
}

void TCellOverlay::SetTilemap(const std::array<std::uint8_t, TMode7Data::CellCount>* tilemap) {
    Tilemap_ = tilemap;
    Bounds_.fill(QRect());
    ChosenTile_ = -1;
}

void TCellOverlay::Reindex() {
    Bounds_.fill(QRect());
    if (!Tilemap_) return;
    for (int row = 0; row < TMode7Data::MapCells; ++row)
        for (int column = 0; column < TMode7Data::MapCells; ++column) {
            QRect& bounds =
                Bounds_[(*Tilemap_)[static_cast<std::size_t>(row * TMode7Data::MapCells + column)]];
            bounds = bounds.isNull() ? CellRect(column, row) : bounds.united(CellRect(column, row));
        }
}

void TCellOverlay::SetChosenTile(int tile) {
    ChosenTile_ = tile >= 0 && tile < TMode7Data::TileSlots && Tilemap_ ? tile : -1;
}

QRect TCellOverlay::TileBounds(int tile) const {
    if (tile < 0 || tile >= TMode7Data::TileSlots) return {};
    return Bounds_[static_cast<std::size_t>(tile)];
}

void TCellOverlay::Paint(QPainter& painter, const QRect& exposed) const {
    if (IsEmpty()) return;
    const QRect map(0, 0, TMode7Data::MapSide, TMode7Data::MapSide);
    const QRect area = exposed & map;
    if (area.isEmpty()) return;
    const int firstColumn = area.left() / Side, lastColumn = area.right() / Side;
    const int firstRow = area.top() / Side, lastRow = area.bottom() / Side;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (ChosenTile_ >= 0) {
        // One fill per run of neighbouring cells keeps a common tile (the sea, the grass) cheap.
        const auto tile = static_cast<std::uint8_t>(ChosenTile_);
        for (int row = firstRow; row <= lastRow; ++row) {
            const std::uint8_t* entries = Tilemap_->data() + row * TMode7Data::MapCells;
            for (int column = firstColumn; column <= lastColumn;) {
                if (entries[column] != tile) {
                    ++column;
                    continue;
                }
                const int start = column;
                while (column <= lastColumn && entries[column] == tile)
                    ++column;
                painter.fillRect(QRect(start * Side, row * Side, (column - start) * Side, Side), TileTint);
            }
        }
    }
    if (ShowsLost_) {
        const qreal onePixel = 1.0 / painter.transform().m11();
        painter.setPen(QPen(LostOutline, 0));
        painter.setBrush(Qt::NoBrush);
        for (int row = firstRow; row <= lastRow; ++row)
            for (int column = firstColumn; column <= lastColumn; ++column) {
                if (!IsLost(column, row)) continue;
                const QRect cell = CellRect(column, row);
                painter.fillRect(cell, LostTint);
                // A one-pixel pen strokes the rectangle's far edges one pixel further out; under a
                // magnification that pixel is a screen pixel, not a map pixel.
                if (onePixel == 1.0)
                    painter.drawRect(cell.adjusted(0, 0, -1, -1));
                else
                    painter.drawRect(QRectF(cell).adjusted(0, 0, -onePixel, -onePixel));
            }
    }
    painter.restore();
}
