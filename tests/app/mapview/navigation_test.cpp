// The map view under the mouse: grab and drag to scroll, hover to find the tile under the pointer.
// Pointer positions are given where the user sees them, in the coordinates of the visible area;
// the view receives them in map coordinates, which move with the scroll positions.

#include "AppTestMain.h"
#include "ImageControl.h"
#include "WindowFixture.h"

#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include <algorithm>

namespace {

bool SameCursor(const QCursor& a, const QCursor& b) {
    return a.shape() == b.shape() && a.hotSpot() == b.hotSpot() &&
           a.pixmap().cacheKey() == b.pixmap().cacheKey();
}

} // namespace

class TestNavigation : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;

    TForm_Main& Form() { return *Window->Form; }
    QWidget* Viewport() { return Form().ScrollBox->viewport(); }
    QPoint Scroll() { return Window->Scroll(); }
    void ScrollTo(QPoint position) { Window->ScrollTo(position); }
    QPoint MaxScroll() {
        return {Form().ScrollBox->horizontalScrollBar()->maximum(),
                Form().ScrollBox->verticalScrollBar()->maximum()};
    }
    // The map point under a point of the visible area, at the present scroll positions.
    QPoint MapPointAt(QPoint visible) { return Form().Image_Tilemap->mapFrom(Viewport(), visible); }

    void Send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint visible) {
        const QPoint local = MapPointAt(visible);
        QMouseEvent event(type, QPointF(local), QPointF(Form().Image_Tilemap->mapToGlobal(local)), button,
                          held, Qt::NoModifier);
        QApplication::sendEvent(Form().Image_Tilemap, &event);
    }
    void Press(QPoint visible, Qt::MouseButton button = Qt::LeftButton,
               Qt::MouseButtons held = Qt::LeftButton) {
        Send(QEvent::MouseButtonPress, button, held, visible);
    }
    void Move(QPoint visible, Qt::MouseButtons held = Qt::LeftButton) {
        Send(QEvent::MouseMove, Qt::NoButton, held, visible);
    }
    void Release(QPoint visible, Qt::MouseButton button = Qt::LeftButton,
                 Qt::MouseButtons held = Qt::NoButton) {
        Send(QEvent::MouseButtonRelease, button, held, visible);
    }
    // Hover at a map point, whatever the scroll positions.
    void HoverAtMap(QPoint map) {
        QMouseEvent event(QEvent::MouseMove, QPointF(map), QPointF(Form().Image_Tilemap->mapToGlobal(map)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Form().Image_Tilemap, &event);
    }

    void VerifyIdle() {
        QVERIFY(SameCursor(Form().Image_Tilemap->cursor(), CustomCursor(CursorHand)));
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(Form().PointerClip.isNull());
    }

  private slots:
    void init() {
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
        // The cursors must be told apart for the checks below to mean anything.
        QVERIFY(IsCursorRegistered(CursorHand) && IsCursorRegistered(CursorMove));
        QVERIFY(!SameCursor(CustomCursor(CursorHand), CustomCursor(CursorMove)));
        QVERIFY(MaxScroll().x() > 200 && MaxScroll().y() > 200);
    }

    void cleanup() {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        Window.reset();
    }

    void startsIdle() { VerifyIdle(); }

    // The scroll positions after each move of one drag that starts at (200, 150) with the view
    // at (0, 0): the grabbed map point stays under the pointer until the view reaches an end.
    void dragFollowsThePointer() {
        const QPoint max = MaxScroll();
        const QPoint press(200, 150);
        const struct {
            QPoint To;
            QPoint Expected;
        } moves[] = {
            {{200, 150}, {0, 0}},                                 // not moved
            {{150, 110}, {50, 40}},                               // left and up: the map follows
            {{190, 150}, {10, 0}},                                // part of the way back
            {{250, 200}, {0, 0}},                                 // right and down of the press: already at 0
            {{-5000, 150}, {max.x(), 0}},                         // far left: the largest position, no more
            {{200 - max.x(), 150 - max.y()}, {max.x(), max.y()}}, // exactly to the largest positions
            {{180, 140}, {20, 10}},                               // and back: no drift from the trip beyond
        };
        ScrollTo({0, 0});
        Press(press);
        const QPoint grabbed = Form().GrabPoint;
        QCOMPARE(grabbed, press);
        for (const auto& move : moves) {
            Move(move.To);
            QCOMPARE(Scroll(), move.Expected);
            QCOMPARE(Form().GrabPoint, grabbed);
            const bool clamped =
                move.Expected.x() != press.x() - move.To.x() || move.Expected.y() != press.y() - move.To.y();
            if (!clamped) QCOMPARE(MapPointAt(move.To), grabbed);
        }
        Release(moves[std::size(moves) - 1].To);
        QCOMPARE(Scroll(), QPoint(20, 10));
        VerifyIdle();
    }

    void pressAndReleaseWithoutMoving() {
        ScrollTo({100, 60});
        Press({300, 200});
        Release({300, 200});
        QCOMPARE(Scroll(), QPoint(100, 60));
        VerifyIdle();
    }

    void closedHandWhileDragging() {
        Press({100, 100});
        QVERIFY(SameCursor(Form().Image_Tilemap->cursor(), CustomCursor(CursorMove)));
        QVERIFY(QGuiApplication::overrideCursor());
        QVERIFY(SameCursor(*QGuiApplication::overrideCursor(), CustomCursor(CursorMove)));
        Move({90, 90});
        QVERIFY(SameCursor(Form().Image_Tilemap->cursor(), CustomCursor(CursorMove)));
        Release({90, 90});
        VerifyIdle();
    }

    // From the press the pointer may go right by the horizontal scroll position and left by what
    // is left of the range; the same vertically.
    void pointerRectangle_data() {
        QTest::addColumn<QPoint>("scroll");
        QTest::newRow("at the start") << QPoint(0, 0);
        QTest::newRow("in between") << QPoint(100, 50);
        QTest::newRow("at the end") << QPoint(-1, -1); // the largest positions
    }

    void pointerRectangle() {
        QFETCH(QPoint, scroll);
        if (scroll.x() < 0) scroll = MaxScroll();
        ScrollTo(scroll);
        const QPoint press(250, 200);
        const QPoint global = Viewport()->mapToGlobal(press);
        Press(press);
        const QRect clip = Form().PointerClip;
        QCOMPARE(clip.right() - global.x(), scroll.x());
        QCOMPARE(global.x() - clip.left(), MaxScroll().x() - scroll.x());
        QCOMPARE(clip.bottom() - global.y(), scroll.y());
        QCOMPARE(global.y() - clip.top(), MaxScroll().y() - scroll.y());
        Release(press);
    }

    // A view wider than the map cannot scroll sideways: the pointer may not move sideways either.
    void pointerRectangleOfAWideView() {
        Form().resize(1400, 700);
        QTRY_VERIFY(Viewport()->width() >= 1024);
        QCOMPARE(MaxScroll().x(), 0);
        QVERIFY(MaxScroll().y() > 0);
        const QPoint press(300, 200);
        const QPoint global = Viewport()->mapToGlobal(press);
        Press(press);
        QCOMPARE(Form().PointerClip.left(), global.x());
        QCOMPARE(Form().PointerClip.right(), global.x());
        QCOMPARE(Form().PointerClip.bottom() - global.y(), 0);
        QCOMPARE(global.y() - Form().PointerClip.top(), MaxScroll().y());
        Release(press);
    }

    void hoverSelectsTheTileUnderThePointer_data() {
        QTest::addColumn<QPoint>("map");
        QTest::addColumn<int>("item"); // -1: the selection stays as it was
        QTest::newRow("0,0") << QPoint(0, 0) << 5;
        QTest::newRow("8,0: next column") << QPoint(8, 0) << 6;
        QTest::newRow("7,7: still the first cell") << QPoint(7, 7) << 5;
        QTest::newRow("0,8: next row") << QPoint(0, 8) << 9;
        QTest::newRow("1023,1023: last cell") << QPoint(1023, 1023) << 200;
        QTest::newRow("1016,0: last column") << QPoint(1016, 0) << 77;
        QTest::newRow("right of the map") << QPoint(1024, 0) << -1;
        QTest::newRow("below the map") << QPoint(0, 1024) << -1;
        QTest::newRow("a cell left of the map") << QPoint(-8, 0) << -1;
        QTest::newRow("above the map") << QPoint(0, -9) << -1;
    }

    void hoverSelectsTheTileUnderThePointer() {
        QFETCH(QPoint, map);
        QFETCH(int, item);
        auto& tilemap = Form().Data.Tilemap;
        tilemap[0] = 5;
        tilemap[1] = 6;
        tilemap[128] = 9;
        tilemap[127] = 77;
        tilemap[127 * 128 + 127] = 200;
        QListWidget* list = Form().LV_Tiles;
        list->setCurrentRow(100, QItemSelectionModel::ClearAndSelect);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && focused != list);

        HoverAtMap(map);

        const int expected = item < 0 ? 100 : item;
        QCOMPARE(list->currentRow(), expected);
        QCOMPARE(list->selectedItems().size(), 1);
        QCOMPARE(list->row(list->selectedItems().first()), expected);
        QVERIFY(list->viewport()->rect().contains(list->visualItemRect(list->item(expected))));
        QCOMPARE(QApplication::focusWidget(), focused);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void hoverRightAfterStartSelectsItemZero() {
        QListWidget* list = Form().LV_Tiles;
        list->setCurrentRow(40, QItemSelectionModel::ClearAndSelect);
        HoverAtMap({517, 301});
        QCOMPARE(list->currentRow(), 0);
    }

    void selectionStaysDuringADrag() {
        Form().Data.Tilemap.fill(7);
        QListWidget* list = Form().LV_Tiles;
        list->setCurrentRow(3, QItemSelectionModel::ClearAndSelect);
        Press({100, 100});
        Move({60, 80});
        Move({20, 20});
        QCOMPARE(list->currentRow(), 3);
        Release({20, 20});
        Move({20, 20}, Qt::NoButton);
        QCOMPARE(list->currentRow(), 7);
    }

    // A second button grabs anew from the present scroll positions; releasing either ends the drag.
    void secondButtonGrabsAnew() {
        ScrollTo({0, 0});
        Press({300, 300});
        Move({250, 260});
        QCOMPARE(Scroll(), QPoint(50, 40));

        Press({250, 260}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
        QCOMPARE(Form().GrabPoint, QPoint(300, 300));
        const QPoint global = Viewport()->mapToGlobal(QPoint(250, 260));
        QCOMPARE(Form().PointerClip.right() - global.x(), 50);
        QCOMPARE(Form().PointerClip.bottom() - global.y(), 40);
        Move({200, 200}, Qt::LeftButton | Qt::RightButton);
        QCOMPARE(Scroll(), QPoint(100, 100));

        Form().Data.Tilemap.fill(11);
        Release({200, 200}, Qt::RightButton, Qt::LeftButton);
        VerifyIdle();
        // The left button is still down, but the drag is over: moves look up tiles again.
        Move({150, 150}, Qt::LeftButton);
        QCOMPARE(Scroll(), QPoint(100, 100));
        QCOMPARE(Form().LV_Tiles->currentRow(), 11);
        Release({150, 150});
        VerifyIdle();
    }
};

TARNWICK_TEST_MAIN(TestNavigation)
#include "navigation_test.moc"
