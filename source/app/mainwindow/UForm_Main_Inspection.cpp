// What the map view tells beyond the map itself: the cells that lost their tile (Ctrl+O), the cells
// that share the tile under the pointer (Ctrl+H), a tooltip about the cell under the pointer, and
// the Mode 7 preview window (Ctrl+M).
//
// The overlay is painted over the map by the view and never changes the map picture. While both
// toggles are off nothing here is worked out and nothing extra is painted; the tile usage is
// analysed only when the overflow overlay or a tooltip asks for it, once per workspace change.

#include "Application.h"
#include "ImageControl.h"
#include "TileInspector.h"
#include "UForm_Main.h"
#include "UForm_Preview.h"

#include <QAction>
#include <QHelpEvent>
#include <QKeySequence>
#include <QToolTip>
#include <algorithm>

namespace {

// The shortcuts and what they do, as the tooltip lists them.
QString ShortcutLines(std::initializer_list<const QAction*> actions) {
    QString lines;
    for (const QAction* action : actions)
        lines += QStringLiteral("\n%1: %2")
                     .arg(action->shortcut().toString(QKeySequence::PortableText), action->text());
    return lines;
}

} // namespace

void TForm_Main::SetUpInspection() {
    CellOverlay.SetTilemap(&Data.Tilemap);
    Image_Tilemap->SetOverlay(&CellOverlay);

    Action_OverflowOverlay = AddCommand("Action_OverflowOverlay", "lost cells on or off");
    Action_OverflowOverlay->setCheckable(true);
    Action_TileHighlight =
        AddCommand("Action_TileHighlight", "cells of the tile under the pointer on or off");
    Action_TileHighlight->setCheckable(true);
    Action_Preview = AddCommand("Action_Preview", "Mode 7 preview");

    connect(Action_OverflowOverlay, &QAction::toggled, this,
            [this](bool on) { Guarded([&] { SetOverflowOverlay(on); }); });
    connect(Action_TileHighlight, &QAction::toggled, this,
            [this](bool on) { Guarded([&] { SetTileHighlight(on); }); });
    connect(Action_Preview, &QAction::triggered, this, [this] { Guarded([&] { OpenPreview(); }); });
    // After the navigation's own handler, which this one leaves alone.
    connect(Image_Tilemap, &TImageControl::MouseMove, this,
            [this](Qt::KeyboardModifiers, int x, int y) { Guarded([&] { FollowPointer(x, y); }); });
}

const TTileUsage& TForm_Main::Usage() {
    if (!UsageCache) UsageCache = AnalyzeTileUsage(Data);
    return *UsageCache;
}

// Called at the end of RefreshViews, which has already scheduled a repaint of the whole map view.
void TForm_Main::RefreshInspection() {
    UsageCache.reset();
    if (Action_OverflowOverlay->isChecked()) CellOverlay.SetLostCells(Usage().LostCells);
    if (Action_TileHighlight->isChecked()) {
        CellOverlay.Reindex();
        ChooseTileUnderPointer();
    }
}

void TForm_Main::SetOverflowOverlay(bool on) {
    if (on)
        CellOverlay.SetLostCells(Usage().LostCells);
    else
        CellOverlay.ClearLostCells();
    Image_Tilemap->update();
}

void TForm_Main::SetTileHighlight(bool on) {
    if (on) {
        CellOverlay.Reindex();
        ChooseTileUnderPointer();
    } else {
        CellOverlay.SetChosenTile(-1);
    }
    Image_Tilemap->update();
}

void TForm_Main::FollowPointer(int x, int y) {
    // The same cell as the tile list's lookup: truncating division, nothing outside the map.
    const QPoint map = ToMapPoint(QPoint(x, y));
    const int column = map.x() / TMode7Data::CellSide;
    const int row = map.y() / TMode7Data::CellSide;
    if (column < 0 || column >= TMode7Data::MapCells || row < 0 || row >= TMode7Data::MapCells) return;
    HoverCell = TCellPosition{column, row};
    // Like the tile list, the highlight holds still while the map is dragged.
    if (!Action_TileHighlight->isChecked() || IsDragging()) return;
    const int before = CellOverlay.ChosenTile();
    ChooseTileUnderPointer();
    const int after = CellOverlay.ChosenTile();
    // Only the cells of the two tiles change; the view clips the area to what is visible.
    if (after != before) {
        const QRect bounds = CellOverlay.TileBounds(before) | CellOverlay.TileBounds(after);
        const TZoom zoom = Zoom();
        Image_Tilemap->update(
            QRect(QPoint(zoom.ToView(bounds.left()), zoom.ToView(bounds.top())),
                  QPoint(zoom.ToView(bounds.right() + 1) - 1, zoom.ToView(bounds.bottom() + 1) - 1)));
    }
}

void TForm_Main::ChooseTileUnderPointer() {
    if (!HoverCell) {
        CellOverlay.SetChosenTile(-1);
        return;
    }
    CellOverlay.SetChosenTile(
        Data.Tilemap[static_cast<std::size_t>(HoverCell->Row * TMode7Data::MapCells + HoverCell->Column)]);
}

void TForm_Main::ShowInspectorTip(const QHelpEvent& help) {
    const QPoint map = ToMapPoint(help.pos());
    const int column = map.x() / TMode7Data::CellSide;
    const int row = map.y() / TMode7Data::CellSide;
    // No tooltip over a map that is being dragged: it would cover what the user is moving.
    if (IsDragging() || help.pos().x() < 0 || help.pos().y() < 0 || column >= TMode7Data::MapCells ||
        row >= TMode7Data::MapCells) {
        QToolTip::hideText();
        return;
    }
    const QString text = TileInspectorText(Data, Usage(), column, row) + QLatin1Char('\n') +
                         ShortcutLines({Action_OverflowOverlay, Action_TileHighlight, Action_Preview});
    const TZoom zoom = Zoom();
    const int side = std::max(1, zoom.ToView(TMode7Data::CellSide));
    const QRect cell(zoom.ToView(column * TMode7Data::CellSide), zoom.ToView(row * TMode7Data::CellSide),
                     side, side);
    // The tip goes away when the pointer leaves the cell, so that the next cell gets its own.
    QToolTip::showText(help.globalPos(), text, Image_Tilemap, cell);
}

void TForm_Main::OpenPreview() {
    if (!PreviewWindow) {
        PreviewWindow = new TForm_Preview(Data, this);
        connect(this, &TForm_Main::WorkspaceChanged, PreviewWindow, &TForm_Preview::RenderFrame);
        Places->PlacePreview(*PreviewWindow);
    }
    PreviewWindow->show();
    PreviewWindow->raise();
    PreviewWindow->activateWindow();
}
