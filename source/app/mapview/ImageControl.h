#pragma once

#include "IndexedPicture.h"
#include "MapZoom.h"

#include <QImage>
#include <QList>
#include <QWidget>
#include <functional>
#include <vector>

class QPainter;
class TCellOverlay;

// The colours of a colour table as the toolkit wants them: opaque, the reserved byte ignored.
QList<QRgb> ToColorTable(const TPalette& palette);

// An image over the picture's own pixels (no copy) carrying its colour table. Valid while the
// picture keeps its size; a new colour table never detaches it from those pixels.
QImage SharedImage(TIndexedPicture& picture);

// Shows an indexed picture. The shown image shares the picture's pixel memory and carries the
// picture's colour table, so a new palette costs a table of 256 entries and a repaint, never a
// pixel copy. The picture is owned elsewhere and must outlive the control or be replaced.
class TImageControl : public QWidget {
    Q_OBJECT

  public:
    explicit TImageControl(QWidget* parent = nullptr);

    // Shows picture (or nothing for nullptr). Unless the control stretches, it takes the
    // picture's size.
    void SetPicture(TIndexedPicture* picture);
    TIndexedPicture* Picture() const { return Picture_; }

    // A stretched picture fills the control by pixel replication, without smoothing.
    void SetStretch(bool stretch);
    bool Stretch() const { return Stretch_; }

    // Takes the picture's current colour table into the shown image and schedules a repaint.
    void UpdateColorTable();
    // Shows the picture in colors instead of its own colour table, until the next call of either.
    void UpdateColorTable(const TPalette& colors);

    // Magnification of a picture that is not stretched; the control takes the magnified size.
    // Pixels are repeated (or dropped), never smoothed.
    void SetZoom(TZoom zoom);
    TZoom Zoom() const { return Zoom_; }

    // Lines every 8 pixels of the picture (every cell), or every 16 or 32, under its overlay,
    // painted while they lie at least MinGridStep screen pixels apart: the cells' grid from 100%,
    // the 16-pixel one from 50%, the 32-pixel one from 25%.
    static constexpr int MinGridStep = 8;
    void SetGrid(bool on);
    bool Grid() const { return Grid_; }
    void SetGridSpacing(int pixels);
    int GridSpacing() const { return GridSpacing_; }
    // Whether the grid is painted at the present zoom.
    bool GridShown() const;

    // Painted last over a stretched picture, in control coordinates; nothing for an empty function.
    void SetDecoration(std::function<void(QPainter&, QSize)> decoration);

    // Paints overlay over the picture (not stretched only), or nothing for nullptr. The overlay is
    // owned elsewhere; the picture's pixels are never changed by it.
    void SetOverlay(const TCellOverlay* overlay);

    // The image as it is painted; it refers to the picture's pixels.
    const QImage& Image() const { return Image_; }

    QSize sizeHint() const override;

  signals:
    // Mouse events in control coordinates, which are picture coordinates when the picture is shown
    // at its own size.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseMove(Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // The picture may have been resized since it was bound; its buffer then moved.
    void BindIfMoved();
    void PaintZoomed(QPainter& painter, const QRect& exposed);
    void PaintGrid(QImage& buffer, const QRect& area) const;

    TIndexedPicture* Picture_ = nullptr;
    QImage Image_;
    bool Stretch_ = false;
    const TCellOverlay* Overlay_ = nullptr;
    TZoom Zoom_;
    bool Grid_ = false;
    int GridSpacing_ = 8;
    std::function<void(QPainter&, QSize)> Decoration_;
    // Reused by every magnified paint, so that zooming allocates only when the exposed area grows.
    QImage ZoomBuffer_;
    std::vector<int> SourceColumns_;
};
