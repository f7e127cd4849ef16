// Feedback before a click on the map: the outline of the cells a click would change, drawn under
// the pointer for the brush, the stamp and the rectangle; and Alt+click, which picks the palette
// entry under the pointer as the tile editor's pen. Neither changes the work.

#include "AppTestMain.h"
#include "ImageControl.h"
#include "MapEditor.h"
#include "TileEditor.h"
#include "WindowFixture.h"

#include <QClipboard>
#include <QMouseEvent>
#include <QtTest>

namespace {

bool Same(const std::optional<TCellRect>& a, const TCellRect& b) {
    return a && a->FirstColumn == b.FirstColumn && a->FirstRow == b.FirstRow &&
           a->LastColumn == b.LastColumn && a->LastRow == b.LastRow;
}

} // namespace

class TestClickOutline : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;

    TForm_Main& Form() { return *Window->Form; }
    TMapEditor& Editor() { return *Form().Editor(); }

    // A point of the map view over pixel (px, py) of the map, at 1:1.
    void Send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint pixel,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, QPointF(pixel), QPointF(Form().Image_Tilemap->mapToGlobal(pixel)), button,
                          held, modifiers);
        QApplication::sendEvent(Form().Image_Tilemap, &event);
    }
    void Hover(QPoint cell) { Send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, cell * 8 + QPoint(4, 4)); }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Form().Image_Tilemap, static_cast<Qt::Key>(key), modifiers);
    }
    void Click(QPoint pixel, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, pixel, modifiers);
        Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, pixel, modifiers);
    }
    int Steps() { return Editor().History().Count(); }

  private slots:
    void init() {
        QApplication::clipboard()->clear();
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
        // Tile 1 in cell (3, 3) shows entries 0 to 63, one per pixel.
        for (int p = 0; p < 64; ++p)
            Form().Data.Tiles[static_cast<std::size_t>(64 + p)] = static_cast<std::uint8_t>(p);
        Form().Data.Tilemap[3 * 128 + 3] = 1;
        Form().Data.RenderTilemap();
        Form().RefreshViews(true);
    }
    void cleanup() { Window.reset(); }

    void brushOutlinesTheCellUnderThePointer() {
        Key(Qt::Key_B);
        Hover({5, 6});
        QVERIFY(Same(Editor().HoverRect(), {5, 6, 5, 6}));
        // Drawn light inside the cell, dark just outside it.
        const QImage shown = Form().Image_Tilemap->grab(QRect(32, 40, 24, 24)).toImage();
        QCOMPARE(shown.pixel(40 - 32, 52 - 40) | 0xFF000000u, qRgb(255, 224, 0));
        QCOMPARE(shown.pixel(39 - 32, 52 - 40) | 0xFF000000u, qRgb(0, 0, 0));
        QCOMPARE(Steps(), 0);
        // It follows the pointer, and goes when the pointer leaves the map.
        Hover({6, 6});
        QVERIFY(Same(Editor().HoverRect(), {6, 6, 6, 6}));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(Form().Image_Tilemap, &leave);
        QVERIFY(!Editor().HoverRect());
    }

    void stampOutlinesItsBlockOnTheMap() {
        Key(Qt::Key_S);
        Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {4, 4});
        Send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {20, 12});
        Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {20, 12});
        QVERIFY(!Editor().HoverRect()); // a click of the selection changes nothing
        Key(Qt::Key_C, Qt::ControlModifier);
        Key(Qt::Key_V, Qt::ControlModifier);
        Hover({10, 20});
        QVERIFY(Same(Editor().HoverRect(), {10, 20, 12, 21}));
        // Only the part on the map changes, so only that part is outlined.
        Hover({127, 127});
        QVERIFY(Same(Editor().HoverRect(), {127, 127, 127, 127}));
        // A picture pasted from another program outlines its size in cells.
        QImage picture(20, 9, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QApplication::clipboard()->setImage(picture);
        Key(Qt::Key_V, Qt::ControlModifier);
        Hover({0, 0});
        QVERIFY(Same(Editor().HoverRect(), {0, 0, 2, 1}));
        QCOMPARE(Steps(), 0);
    }

    void rectangleOutlinesItsFirstCellUntilTheDrag() {
        Key(Qt::Key_R);
        Hover({9, 9});
        QVERIFY(Same(Editor().HoverRect(), {9, 9, 9, 9}));
        Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {76, 76});
        Send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {100, 90});
        // While dragging, the dragged rectangle is what shows.
        QVERIFY(!Editor().HoverRect());
        QVERIFY(Same(Editor().ShownRect(), {9, 9, 12, 11}));
        Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {100, 90});
        QVERIFY(Same(Editor().HoverRect(), {12, 11, 12, 11}));
    }

    void viewingAndFillOutlineNothing() {
        Hover({5, 5});
        QVERIFY(!Editor().HoverRect());
        Key(Qt::Key_F);
        Hover({5, 6});
        QVERIFY(!Editor().HoverRect());
    }

    void altClickPicksThePenUnderThePointer() {
        // Viewing with no tile editor: Alt+click is the view's, as it always was.
        Click({24 + 5, 24 + 2}, Qt::AltModifier);
        QVERIFY(!Editor().PenEntry());
        Key(Qt::Key_B);
        const TIndexedPicture before = Form().Data.MapPicture;
        Click({24 + 5, 24 + 2}, Qt::AltModifier);
        QCOMPARE(Editor().PenEntry(), std::optional<int>(2 * 8 + 5));
        QCOMPARE(Steps(), 0);
        QVERIFY(std::equal(before.Data(), before.Data() + before.ByteCount(), Form().Data.MapPicture.Data()));
        QCOMPARE(Form().StatusNote(), QStringLiteral("Pen: colour 21"));
        // The tile editor opens with it, and follows the next pick while open, also while viewing.
        Editor().OpenTileEditor(1);
        QCOMPARE(Editor().TileEditor()->Entry(), 21);
        Key(Qt::Key_V);
        Click({24 + 7, 24 + 7}, Qt::AltModifier);
        QCOMPARE(Editor().TileEditor()->Entry(), 63);
    }
};

TARNWICK_TEST_MAIN(TestClickOutline)
#include "click_outline_test.moc"
