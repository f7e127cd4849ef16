#include "TileEditor.h"

#include "Application.h"
#include "Document.h"
#include "HistoryKeys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QColor Shown(const TColorEntry& colour) {
    return QColor(colour.Red, colour.Green, colour.Blue);
}

constexpr int SwatchCell = 10;

} // namespace

class TTileCanvas : public QWidget {
  public:
    explicit TTileCanvas(TTileEditor& owner) : QWidget(&owner), Owner(owner) {
        setObjectName(QStringLiteral("TileCanvas"));
        setFixedSize(TMode7Data::CellSide * TTileEditor::PixelSide,
                     TMode7Data::CellSide * TTileEditor::PixelSide);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const std::uint8_t* tile =
            Owner.Data.Tiles.data() + static_cast<std::size_t>(Owner.Tile_) * TMode7Data::TileBytes;
        constexpr int side = TTileEditor::PixelSide;
        for (int y = 0; y < TMode7Data::CellSide; ++y)
            for (int x = 0; x < TMode7Data::CellSide; ++x)
                painter.fillRect(x * side, y * side, side, side, Shown(Owner.Data.Palette[tile[y * 8 + x]]));
        painter.setPen(QColor(128, 128, 128));
        for (int k = 0; k <= TMode7Data::CellSide; ++k) {
            painter.drawLine(k * side, 0, k * side, height());
            painter.drawLine(0, k * side, width(), k * side);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint pixel = Owner.PixelAt(event->position().toPoint());
        if (pixel.x() < 0) return;
        Guarded([&] {
            if (event->button() == Qt::RightButton) {
                Owner.SetEntry(
                    Owner.Data.Tiles[static_cast<std::size_t>(Owner.Tile_ * 64 + pixel.y() * 8 + pixel.x())]);
            } else if (event->button() == Qt::LeftButton) {
                Owner.Document.BeginStroke();
                Drawing = true;
                Draw(pixel);
            }
        });
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!Drawing) return;
        const QPoint pixel = Owner.PixelAt(event->position().toPoint());
        if (pixel.x() >= 0) Guarded([&] { Draw(pixel); });
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !Drawing) return;
        Drawing = false;
        Owner.Document.EndStroke();
    }

  private:
    void Draw(QPoint pixel) {
        Owner.Document.Commit(SetTilePixel(Owner.Data, Owner.Tile_, pixel.x(), pixel.y(),
                                           static_cast<std::uint8_t>(Owner.Entry_)));
    }

    TTileEditor& Owner;
    bool Drawing = false;
};

class TSwatchPicker : public QWidget {
  public:
    explicit TSwatchPicker(TTileEditor& owner) : QWidget(&owner), Owner(owner) {
        setObjectName(QStringLiteral("TileEditorSwatch"));
        setFixedSize(16 * SwatchCell, 16 * SwatchCell);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (int n = 0; n < 256; ++n)
            painter.fillRect(n % 16 * SwatchCell, n / 16 * SwatchCell, SwatchCell, SwatchCell,
                             Shown(Owner.Data.Palette[n]));
        const QRect chosen(Owner.Entry_ % 16 * SwatchCell, Owner.Entry_ / 16 * SwatchCell, SwatchCell - 1,
                           SwatchCell - 1);
        painter.setPen(Qt::white);
        painter.drawRect(chosen);
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(chosen);
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        if (!rect().contains(at)) return;
        Owner.SetEntry(at.y() / SwatchCell * 16 + at.x() / SwatchCell);
    }

  private:
    TTileEditor& Owner;
};

TTileEditor::TTileEditor(TDocument& document, QWidget* parent)
    : QDialog(parent), Document(document), Data(document.Data()) {
    setObjectName(QStringLiteral("Form_TileEditor"));
    Canvas = new TTileCanvas(*this);
    Swatch = new TSwatchPicker(*this);
    Uses = new QLabel(this);
    Uses->setObjectName(QStringLiteral("TileUses"));
    auto* row = new QHBoxLayout;
    row->addWidget(Canvas);
    row->addWidget(Swatch, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(Uses);
    AddHistoryKeys(*this, Document);
    column->addWidget(new QLabel(
        QStringLiteral("left: draw with the chosen colour, right: pick the colour under the pointer"), this));
    for (auto changed : {&TDocument::CellsChanged, &TDocument::TilesChanged, &TDocument::PaletteChanged,
                         &TDocument::WorkspaceReplaced})
        connect(&Document, changed, this, [this] { Refresh(); });
}

void TTileEditor::SetTile(int tile) {
    Tile_ = std::clamp(tile, 0, TMode7Data::TileSlots - 1);
    Refresh();
}

void TTileEditor::SetEntry(int entry) {
    Entry_ = std::clamp(entry, 0, 255);
    Refresh();
}

QPoint TTileEditor::PixelAt(QPoint canvas) const {
    const int x = canvas.x() < 0 ? -1 : canvas.x() / PixelSide;
    const int y = canvas.y() < 0 ? -1 : canvas.y() / PixelSide;
    if (x < 0 || x >= TMode7Data::CellSide || y < 0 || y >= TMode7Data::CellSide) return {-1, -1};
    return {x, y};
}

void TTileEditor::Refresh() {
    const auto uses = std::count(Data.Tilemap.begin(), Data.Tilemap.end(), static_cast<std::uint8_t>(Tile_));
    setWindowTitle(QStringLiteral("Tile %1").arg(Tile_));
    Uses->setText(QStringLiteral("Tile %1: used by %2 cells; colour %3").arg(Tile_).arg(uses).arg(Entry_));
    Canvas->update();
    Swatch->update();
}
