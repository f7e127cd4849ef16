#pragma once

#include "MapEdit.h"

#include <QRect>

class QListWidget;
class QMainWindow;
class QWidget;

// What the editors need of the window that shows the document: where the tools work, and how
// cells lie on the screen. The window implements it; the editors never see more of it.
class TEditView {
  public:
    virtual ~TEditView() = default;
    // Hosts the tool bar and the editors' commands, and owns the editor windows.
    virtual QMainWindow* Window() = 0;
    // The map view the tools take mouse events from, in its own coordinates.
    virtual QWidget* MapWidget() = 0;
    // The 16 x 16 palette swatch.
    virtual QWidget* SwatchWidget() = 0;
    // The tile list; its current row is the chosen tile.
    virtual QListWidget* TileList() = 0;
    // The cell under a point of the map view (may lie off the map).
    virtual TCellPosition CellAt(QPoint view) const = 0;
    // The map pixel under a point of the map view (may lie off the map).
    virtual QPoint ToMapPoint(QPoint view) const = 0;
    // Where a rectangle of cells lies in the map view, for its outline.
    virtual QRect ViewRect(const TCellRect& cells) const = 0;
    // Whether the view's own drag (the hand) is on.
    virtual bool IsDragging() const = 0;
    // Shows a bar of the window that lies above the map; the map keeps its place on the screen.
    virtual void ShowBarAboveMap(QWidget* bar) = 0;
};
