// Mouse handling of the map view: press and drag to scroll the map under a closed hand; while no
// button is held, the tile of the cell under the pointer becomes the current item of the tile list.
//
// The drag state is the number of the view's cursor (1 idle, 2 dragging), kept on the view next to
// the cursor itself, so that the state stays right even when both numbers fall back to the same
// default cursor. Every move does constant work: no allocation and no redraw of the map, which is
// only moved inside its container.

#include "ImageControl.h"
#include "MapEditor.h"
#include "UForm_Main.h"
#include "UShared.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace {

constexpr const char* CursorNumberProperty = "cursorNumber";

void SetViewCursor(QWidget* view, int number) {
    view->setCursor(CustomCursor(number));
    view->setProperty(CursorNumberProperty, number);
}

bool Dragging(const QWidget* view) {
    return view->property(CursorNumberProperty).toInt() == CursorMove;
}

// Holding the pointer in a rectangle means moving it back; some window systems (Wayland, and the
// offscreen one of the tests) do not let a program move the pointer.
bool PointerCanBeMoved() {
    static const bool can = [] {
        const QString platform = QGuiApplication::platformName();
        return platform == QLatin1String("xcb") || platform == QLatin1String("windows") ||
               platform == QLatin1String("cocoa");
    }();
    return can;
}

} // namespace

bool TForm_Main::IsDragging() const {
    return Dragging(Image_Tilemap);
}

void TForm_Main::GUI_MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    SetViewCursor(Image_Tilemap, CursorMove);
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(CustomCursor(CursorMove));
    else
        QGuiApplication::setOverrideCursor(CustomCursor(CursorMove));
    GrabPoint = QPoint(x, y);

    // From the press the pointer may travel right by the horizontal scroll position (back to 0)
    // and left by what is left of the scroll range; the same vertically. In map coordinates:
    const int h = ScrollBox->horizontalScrollBar()->value();
    const int v = ScrollBox->verticalScrollBar()->value();
    const QSize visible = ScrollBox->viewport()->size();
    const QSize map = Image_Tilemap->size();
    int right = x + h;
    int bottom = y + v;
    int left = right - (map.width() - visible.width());
    int top = bottom - (map.height() - visible.height());
    // A map no larger than the view along an axis cannot scroll along it: no travel there.
    if (left > right) left = right = GrabPoint.x();
    if (top > bottom) top = bottom = GrabPoint.y();
    PointerClip = QRect(Image_Tilemap->mapToGlobal(QPoint(left, top)),
                        Image_Tilemap->mapToGlobal(QPoint(right, bottom)));
}

void TForm_Main::GUI_MouseMove(Qt::KeyboardModifiers, int x, int y) {
    if (Dragging(Image_Tilemap)) {
        if (PointerCanBeMoved() && PointerClip.isValid()) {
            const QPoint at = Image_Tilemap->mapToGlobal(QPoint(x, y));
            const QPoint held(std::clamp(at.x(), PointerClip.left(), PointerClip.right()),
                              std::clamp(at.y(), PointerClip.top(), PointerClip.bottom()));
            if (held != at) {
                QCursor::setPos(held);
                // Scroll as if the pointer had stopped at the edge, which it now has.
                x += held.x() - at.x();
                y += held.y() - at.y();
            }
        }
        // The grabbed map point stays under the pointer; the scroll bars clamp to their range.
        QScrollBar* horizontal = ScrollBox->horizontalScrollBar();
        horizontal->setValue(horizontal->value() + (GrabPoint.x() - x));
        QScrollBar* vertical = ScrollBox->verticalScrollBar();
        vertical->setValue(vertical->value() + (GrabPoint.y() - y));
        return;
    }

    // A chosen tool keeps its brush: the tile list holds still.
    if (Editor_->Tool() != TToolKind::View) return;

    // Division truncates toward zero, so the few pixels left of or above the map still count as
    // cell 0; anything further out is no cell. A magnified view is looked up in map pixels.
    const QPoint map = ToMapPoint(QPoint(x, y));
    const int column = map.x() / TMode7Data::CellSide;
    const int row = map.y() / TMode7Data::CellSide;
    if (column < 0 || column >= TMode7Data::MapCells || row < 0 || row >= TMode7Data::MapCells) return;
    QListWidgetItem* item =
        LV_Tiles->item(Data.Tilemap[static_cast<std::size_t>(row * TMode7Data::MapCells + column)]);
    if (!item) return;
    if (LV_Tiles->currentItem() != item || !item->isSelected())
        LV_Tiles->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    LV_Tiles->scrollToItem(item, QAbstractItemView::EnsureVisible);
}

void TForm_Main::GUI_MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    if (!Dragging(Image_Tilemap)) return;
    SetViewCursor(Image_Tilemap, CursorHand);
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    PointerClip = QRect();
}
