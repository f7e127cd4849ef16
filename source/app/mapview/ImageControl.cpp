#include "ImageControl.h"

#include "CellOverlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cstring>

QList<QRgb> ToColorTable(const TPalette& palette) {
    QList<QRgb> table;
    table.reserve(static_cast<qsizetype>(palette.size()));
    for (const TColorEntry& entry : palette)
        table.append(qRgb(entry.Red, entry.Green, entry.Blue));
    return table;
}

QImage SharedImage(TIndexedPicture& picture) {
    if (picture.Width() <= 0 || picture.Height() <= 0) return {};
    // No copy: the image reads the picture's pixels where they are.
    QImage image(picture.Data(), picture.Width(), picture.Height(), picture.Width(), QImage::Format_Indexed8);
    image.setColorTable(ToColorTable(picture.ColorTable));
    return image;
}

TImageControl::TImageControl(QWidget* parent) : QWidget(parent) {
    // The picture covers the whole control, so nothing behind it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImageControl::SetPicture(TIndexedPicture* picture) {
    Picture_ = picture;
    Image_ = QImage();
    BindIfMoved();
    if (Picture_ && !Stretch_) resize(Zoom_.ToView(Picture_->Width()), Zoom_.ToView(Picture_->Height()));
    updateGeometry();
    update();
}

void TImageControl::SetStretch(bool stretch) {
    Stretch_ = stretch;
    update();
}

void TImageControl::SetZoom(TZoom zoom) {
    Zoom_ = zoom;
    if (Picture_ && !Stretch_) resize(Zoom_.ToView(Picture_->Width()), Zoom_.ToView(Picture_->Height()));
    updateGeometry();
    update();
}

void TImageControl::SetGrid(bool on) {
    Grid_ = on;
    update();
}

void TImageControl::SetGridSpacing(int pixels) {
    GridSpacing_ = std::clamp(pixels, 8, 32);
    update();
}

bool TImageControl::GridShown() const {
    return Grid_ && Zoom_.ToView(GridSpacing_) >= MinGridStep;
}

void TImageControl::SetDecoration(std::function<void(QPainter&, QSize)> decoration) {
    Decoration_ = std::move(decoration);
    update();
}

void TImageControl::SetOverlay(const TCellOverlay* overlay) {
    Overlay_ = overlay;
    update();
}

void TImageControl::BindIfMoved() {
    if (!Picture_) {
        Image_ = QImage();
        return;
    }
    if (!Image_.isNull() && Image_.constBits() == Picture_->Data() && Image_.width() == Picture_->Width() &&
        Image_.height() == Picture_->Height())
        return;
    Image_ = SharedImage(*Picture_);
}

void TImageControl::UpdateColorTable() {
    BindIfMoved();
    if (!Image_.isNull()) Image_.setColorTable(ToColorTable(Picture_->ColorTable));
    update();
}

void TImageControl::UpdateColorTable(const TPalette& colors) {
    BindIfMoved();
    if (!Image_.isNull()) Image_.setColorTable(ToColorTable(colors));
    update();
}

QSize TImageControl::sizeHint() const {
    if (Picture_ && !Stretch_) return {Zoom_.ToView(Picture_->Width()), Zoom_.ToView(Picture_->Height())};
    return QWidget::sizeHint();
}

void TImageControl::paintEvent(QPaintEvent* event) {
    BindIfMoved();
    QPainter painter(this);
    if (Image_.isNull()) {
        painter.fillRect(event->rect(), palette().window());
        return;
    }
    if (Stretch_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(rect(), Image_);
        if (Decoration_) Decoration_(painter, size());
        return;
    }
    // Only the exposed part is converted for the screen, which keeps scrolling cheap.
    const QRect exposed = event->rect();
    // At 1:1 the picture is drawn as it is, unless the grid is written into the screen buffer.
    if (Zoom_.IsOne() && !GridShown()) {
        painter.drawImage(exposed.topLeft(), Image_, exposed);
        if (Overlay_ && !Overlay_->IsEmpty()) Overlay_->Paint(painter, exposed);
    } else {
        PaintZoomed(painter, exposed);
    }
    const QRect shown(0, 0, Zoom_.ToView(Image_.width()), Zoom_.ToView(Image_.height()));
    const QRegion outside = QRegion(exposed) - QRegion(shown);
    for (const QRect& r : outside)
        painter.fillRect(r, palette().window());
}

// Converts only the exposed part, pixel by pixel through the colour table, so that a magnified
// repaint costs what the same area costs at 1:1, however large the magnified picture is.
void TImageControl::PaintZoomed(QPainter& painter, const QRect& exposed) {
    const QRect area = exposed & QRect(0, 0, Zoom_.ToView(Image_.width()), Zoom_.ToView(Image_.height()));
    if (area.isEmpty()) return;
    if (ZoomBuffer_.width() < area.width() || ZoomBuffer_.height() < area.height())
        ZoomBuffer_ = QImage(std::max(area.width(), ZoomBuffer_.width()),
                             std::max(area.height(), ZoomBuffer_.height()), QImage::Format_RGB32);
    std::array<QRgb, 256> colors{};
    const QList<QRgb> table = Image_.colorTable();
    std::copy_n(table.begin(), std::min<qsizetype>(table.size(), 256), colors.begin());

    // Every view column of the area lies inside the picture, so its source column does too.
    SourceColumns_.resize(static_cast<std::size_t>(area.width()));
    for (int x = 0; x < area.width(); ++x)
        SourceColumns_[static_cast<std::size_t>(x)] = Zoom_.ToMap(area.left() + x);
    const auto rowBytes = static_cast<std::size_t>(area.width()) * sizeof(QRgb);
    int previousSourceRow = -1;
    for (int y = 0; y < area.height(); ++y) {
        const int sourceRow = Zoom_.ToMap(area.top() + y);
        auto* target = reinterpret_cast<QRgb*>(ZoomBuffer_.scanLine(y));
        // Magnified, a map row covers several screen rows: the first one is copied down.
        if (sourceRow == previousSourceRow) {
            std::memcpy(target, ZoomBuffer_.constScanLine(y - 1), rowBytes);
            continue;
        }
        previousSourceRow = sourceRow;
        const uchar* source = Image_.constScanLine(sourceRow);
        for (int x = 0; x < area.width(); ++x)
            target[x] = colors[source[SourceColumns_[static_cast<std::size_t>(x)]]];
    }
    if (GridShown()) PaintGrid(ZoomBuffer_, area);
    painter.drawImage(area.topLeft(), ZoomBuffer_, QRect(QPoint(0, 0), area.size()));

    if (Overlay_ && !Overlay_->IsEmpty()) {
        // The overlay works in picture pixels: paint it through the magnification.
        const QRect pictureArea(QPoint(Zoom_.ToMap(area.left()), Zoom_.ToMap(area.top())),
                                QPoint(Zoom_.ToMap(area.right()), Zoom_.ToMap(area.bottom())));
        painter.save();
        painter.scale(Zoom_.Factor(), Zoom_.Factor());
        Overlay_->Paint(painter, pictureArea);
        painter.restore();
    }
}

namespace {

// A grid pixel: dashes of two light and two dark pixels along the line, so that the line shows on
// dark and light ground alike and the pattern keeps its place on the map whatever part is painted.
QRgb GridPixel(QRgb ground, int along) {
    const auto mix = [&](int toward) {
        const auto channel = [&](int c) { return c + (toward - c) * 200 / 255; };
        return qRgb(channel(qRed(ground)), channel(qGreen(ground)), channel(qBlue(ground)));
    };
    return (along / 2) % 2 == 0 ? mix(0) : mix(255);
}

} // namespace

// Written into the screen buffer, pixel by pixel: a painter's dashed pens cost far more than the
// whole magnified picture.
void TImageControl::PaintGrid(QImage& buffer, const QRect& area) const {
    // Every step of the zoom maps the spacing to whole screen pixels (1024 and every spacing are
    // divisible by each denominator), so the lines keep their places on the map.
    const int step = Zoom_.ToView(GridSpacing_);
    if (step < MinGridStep) return;
    for (int y = 0; y < area.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(buffer.scanLine(y));
        const int viewY = area.top() + y;
        if (viewY % step == 0) {
            for (int x = 0; x < area.width(); ++x)
                line[x] = GridPixel(line[x], area.left() + x);
            continue;
        }
        for (int x = (step - area.left() % step) % step; x < area.width(); x += step)
            line[x] = GridPixel(line[x], viewY);
    }
}

void TImageControl::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    emit MouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TImageControl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    emit MouseMove(event->modifiers(), p.x(), p.y());
}

void TImageControl::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    emit MouseUp(event->button(), event->modifiers(), p.x(), p.y());
}
