#pragma once

#include "TileUsage.h"
#include "UMode7Data.h"

#include <QColor>
#include <QRect>
#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

class QPainter;

// What the map view paints over the map picture, cell by cell: the cells that lost their tile, and
// the cells that use one chosen tile. It never touches the picture's pixels; the view asks it to
// paint over the exposed part of the image, and only the cells inside that part are visited.
class TCellOverlay {
  public:
    // Lost cells: tinted and outlined.
    static constexpr QColor LostTint{255, 0, 64, 112};
    static constexpr QColor LostOutline{255, 0, 64};
    // Cells of the chosen tile: tinted only, so that a lost cell among them still shows its outline.
    static constexpr QColor TileTint{0, 224, 255, 112};

    // Shows these cells as lost (an empty list shows none, but the overlay counts as on).
    void SetLostCells(const std::vector<TCellPosition>& cells);
    void ClearLostCells();
    bool ShowsLostCells() const { return ShowsLost_; }

    // The tilemap that the chosen tile is looked up in; it must outlive the overlay. Reindex finds
    // where each tile is used, for TileBounds: call it before choosing tiles and after the tilemap
    // changed.
    void SetTilemap(const std::array<std::uint8_t, TMode7Data::CellCount>* tilemap);
    void Reindex();
    // Shows the cells of tile (0 to 255), or none for -1.
    void SetChosenTile(int tile);
    int ChosenTile() const { return ChosenTile_; }
    // The smallest rectangle, in map pixels, around every cell of tile; empty for an unused tile.
    QRect TileBounds(int tile) const;

    // True when there is nothing to paint, so that the view can skip the overlay entirely.
    bool IsEmpty() const { return !ShowsLost_ && ChosenTile_ < 0; }

    // Paints over the cells that meet exposed (map pixels = painter coordinates).
    void Paint(QPainter& painter, const QRect& exposed) const;

  private:
    bool IsLost(int column, int row) const {
        return Lost_.test(static_cast<std::size_t>(row * TMode7Data::MapCells + column));
    }

    bool ShowsLost_ = false;
    std::bitset<TMode7Data::CellCount> Lost_;
    const std::array<std::uint8_t, TMode7Data::CellCount>* Tilemap_ = nullptr;
    int ChosenTile_ = -1;
    std::array<QRect, TMode7Data::TileSlots> Bounds_{};
};
