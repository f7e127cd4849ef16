#pragma once

#include "UMode7Data.h"

#include <QDialog>

class QLabel;
class TDocument;
class TTileCanvas;
class TSwatchPicker;

// One tile drawn large with a pencil: the left button sets pixels to the chosen palette entry, the
// right button picks the entry under the pointer. Every cell showing the tile follows as it is
// drawn; a stroke is one step of the history.
class TTileEditor : public QDialog {
    Q_OBJECT

  public:
    TTileEditor(TDocument& document, QWidget* parent);

    void SetTile(int tile);
    int Tile() const { return Tile_; }
    int Entry() const { return Entry_; }
    void SetEntry(int entry);
    // The tile's pixel under a point of the canvas, or (-1, -1).
    QPoint PixelAt(QPoint canvas) const;

    static constexpr int PixelSide = 24;

  private:
    friend class TTileCanvas;
    friend class TSwatchPicker;
    void Refresh();

    TDocument& Document;
    TMode7Data& Data; // the document's
    TTileCanvas* Canvas = nullptr;
    TSwatchPicker* Swatch = nullptr;
    QLabel* Uses = nullptr;
    int Tile_ = 0;
    int Entry_ = 0;
};
