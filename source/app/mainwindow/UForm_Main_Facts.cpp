// Facts where the artist looks: the swatch's tooltip about a palette entry and Ctrl+U's marks on the
// entries that no map pixel uses, the tile list's tooltip about a tile slot, the status bar's own
// section right of the tile count (lost cells, zoom, fit quality), and F1's list of shortcuts.
//
// The section is hidden while it has nothing to say, so that a window at its defaults shows the
// tile count alone. Palette use is counted only when a tooltip or the marks ask for it, once per
// workspace change.

#include "Application.h"
#include "ImageControl.h"
#include "ShortcutsWindow.h"
#include "UForm_Main.h"
#include "WindowPlace.h"

#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QToolTip>
#include <cmath>

namespace {

constexpr int SwatchSide = 16;

// Black or white, whichever stands out more on the colour, judged by its relative luminance in linear
// light: a mark then keeps a contrast of at least 4.58 to 1 on any colour. A weighted sum of the
// stored values would put white on bright greens and oranges, where it barely shows.
QColor MarkColourOn(const TColorEntry& color) {
    const auto linear = [](std::uint8_t channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double luminance =
        0.2126 * linear(color.Red) + 0.7152 * linear(color.Green) + 0.0722 * linear(color.Blue);
    // Black's contrast (L + 0.05) / 0.05 and white's 1.05 / (L + 0.05) are equal at this luminance.
    const double even = std::sqrt(1.05 * 0.05) - 0.05;
    return luminance > even ? Qt::black : Qt::white;
}

} // namespace

void TForm_Main::SetUpFacts() {
    Action_UnusedColors = AddCommand("Action_UnusedColors", "mark the palette entries no map pixel uses");
    Action_UnusedColors->setCheckable(true);
    Action_Shortcuts = AddCommand("Action_Shortcuts", "this list of keys and mouse actions");

    connect(Action_UnusedColors, &QAction::toggled, this, [this](bool on) {
        Guarded([&] {
            if (on)
                Image_Palette->SetDecoration([this](QPainter& painter, QSize size) {
                    Guarded([&] { PaintUnusedMarks(painter, size); });
                });
            else
                Image_Palette->SetDecoration({});
        });
    });
    connect(Action_Shortcuts, &QAction::triggered, this, [this] { Guarded([&] { OpenShortcuts(); }); });
    connect(this, &TForm_Main::WorkspaceChanged, this, [this] {
        PaletteCache.reset();
        Image_Palette->update();
        Guarded([&] { RefreshFacts(); });
    });

    StatusFacts = new QLabel(StatusBar);
    StatusFacts->setObjectName(QStringLiteral("StatusFacts"));
    StatusBar->addPermanentWidget(StatusFacts);
    StatusFacts->hide();
}

const TPaletteFacts& TForm_Main::PaletteUse() {
    if (!PaletteCache) PaletteCache = CountPaletteUse(Data);
    return *PaletteCache;
}

void TForm_Main::SetFitQuality(const QString& text) {
    FitQuality_ = text;
    RefreshFacts();
}

void TForm_Main::RefreshFacts() {
    QStringList parts;
    // Only an import past 256 tiles loses cells; below that the analysis is not needed.
    if (Data.TileCount > TMode7Data::TileSlots) {
        const std::size_t lost = Usage().LostCells.size();
        // Says how to see them, so that nobody misses them on a map where they look like tile 0.
        const QString keys = Action_OverflowOverlay->shortcut().toString(QKeySequence::NativeText);
        if (lost > 0)
            parts << (lost == 1
                          ? QStringLiteral("1 cell lost its tile - %1 shows it").arg(keys)
                          : QStringLiteral("%1 cells lost their tile - %2 shows them").arg(lost).arg(keys));
    }
    if (ZoomStep_ != MapZoom::OneStep) parts << QString::fromLatin1(MapZoom::Percent(ZoomStep_));
    if (!FitQuality_.isEmpty()) parts << FitQuality_;
    StatusFacts->setText(parts.join(QStringLiteral(" | ")));
    StatusFacts->setVisible(!parts.isEmpty());
}

bool TForm_Main::FactsEvent(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip) return false;
    const auto& help = static_cast<const QHelpEvent&>(*event);
    if (watched == Image_Palette) {
        Guarded([&] { ShowPaletteTip(help); });
        return true;
    }
    if (watched == LV_Tiles->viewport()) {
        Guarded([&] { ShowTileTip(help); });
        return true;
    }
    return false;
}

void TForm_Main::ShowPaletteTip(const QHelpEvent& help) {
    const QSize size = Image_Palette->size();
    if (size.isEmpty() || !Image_Palette->rect().contains(help.pos())) {
        QToolTip::hideText();
        return;
    }
    const int column = help.pos().x() * SwatchSide / size.width();
    const int row = help.pos().y() * SwatchSide / size.height();
    const int index = row * SwatchSide + column;
    // The tip goes away when the pointer leaves the entry's square, so that the next gets its own.
    const QRect square(column * size.width() / SwatchSide, row * size.height() / SwatchSide,
                       size.width() / SwatchSide, size.height() / SwatchSide);
    QToolTip::showText(help.globalPos(), PaletteEntryText(Data, PaletteUse(), index), Image_Palette, square);
}

void TForm_Main::ShowTileTip(const QHelpEvent& help) {
    const QModelIndex index = LV_Tiles->indexAt(help.pos());
    if (!index.isValid()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(help.globalPos(), TileSlotText(Data, index.row()), LV_Tiles->viewport(),
                       LV_Tiles->visualRect(index));
}

// A cross in black or white, whichever stands out from the entry's colour.
void TForm_Main::PaintUnusedMarks(QPainter& painter, QSize size) {
    const TPaletteFacts& facts = PaletteUse();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int index = 0; index < 256; ++index) {
        if (facts.MapPixels[static_cast<std::size_t>(index)] != 0) continue;
        painter.setPen(QPen(MarkColourOn(Data.Palette[static_cast<std::size_t>(index)]), 0));
        const int column = index % SwatchSide, row = index / SwatchSide;
        const QRect square(column * size.width() / SwatchSide, row * size.height() / SwatchSide,
                           size.width() / SwatchSide, size.height() / SwatchSide);
        const QRect inner = square.adjusted(1, 1, -2, -2);
        painter.drawLine(inner.topLeft(), inner.bottomRight());
        painter.drawLine(inner.topRight(), inner.bottomLeft());
    }
    painter.restore();
}

void TForm_Main::OpenShortcuts() {
    if (!ShortcutsWindow) {
        ShortcutsWindow = new TForm_Shortcuts(CommandGroups(), this);
        // Measured as it will show: polished, its fixed-size layout applied.
        ShortcutsWindow->ensurePolished();
        ShortcutsWindow->layout()->activate();
        const QScreen* screen = this->screen();
        const QSize size = ShortcutsWindow->size();
        ShortcutsWindow->move(
            PlaceBeside(frameGeometry(), size, screen ? screen->availableGeometry() : frameGeometry()));
    }
    ShortcutsWindow->show();
    ShortcutsWindow->raise();
    ShortcutsWindow->activateWindow();
}
