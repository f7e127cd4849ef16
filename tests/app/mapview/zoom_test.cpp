// The map view magnified: Ctrl+wheel around the pointer, Ctrl+Plus / Ctrl+Minus / Ctrl+0 / Ctrl+9,
// the 8 x 8 grid (Ctrl+G), the keys of the focused view, and the pointer still finding the cell
// under it at every magnification and scroll position.

#include "AppTestMain.h"
#include "ImageControl.h"
#include "WindowFixture.h"

#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>

// Declared before its first use in a test row, as Qt's meta-type system requires.
Q_DECLARE_METATYPE(TZoom)

namespace {

// A tile number that differs between neighbouring cells in both directions.
std::uint8_t PatternTile(int column, int row) {
    // Stepping one column changes the number by 7 and one row by 131, modulo 256. Both are odd, so
    // no number repeats within a row or a column of 128 cells. Cell 1, 1 gets 138; cell 50, 50
    // gets 6900 % 256 = 244. Numbers do recur elsewhere in the map, so a match proves the cell
    // only together with its neighbourhood.
    return static_cast<std::uint8_t>((row * 131 + column * 7) % 256);
}

// Tile t is filled with colour index t, so that each cell shows its tile's own colour.
void FillPatternWorkspace(TForm_Main& form) {
    for (int row = 0; row < TMode7Data::MapCells; ++row)
        for (int column = 0; column < TMode7Data::MapCells; ++column)
            form.Data.Tilemap[static_cast<std::size_t>(row * TMode7Data::MapCells + column)] =
                PatternTile(column, row);
    // Byte 9 is row 1, column 1 of the 8 x 8 tile. 255 - t can't equal t, since 255 is odd, so
    // that pixel differs from its tile in each case and smoothing between pixels would show up in
    // a colour comparison.
    for (int t = 0; t < TMode7Data::TileSlots; ++t)
        for (int n = 0; n < TMode7Data::TileBytes; ++n)
            form.Data.Tiles[static_cast<std::size_t>(t * TMode7Data::TileBytes + n)] =
                static_cast<std::uint8_t>(n == 9 ? 255 - t : t); // one odd pixel per tile, at 1, 1
    // The entries are in the order blue, green, red, as in SetGround. Blue alone is n, so no two
    // indices share a colour and a wrong index can't pass as the right one.
    for (int n = 0; n < 256; ++n)
        form.Data.Palette[static_cast<std::size_t>(n)] = {static_cast<std::uint8_t>(n),
                                                          static_cast<std::uint8_t>((n * 37) % 256),
                                                          static_cast<std::uint8_t>(255 - n), 0};
    // The map picture has to be rendered from the new tiles and tilemap before the views are
    // refreshed, because MapColor takes its expected indices from that picture.
    form.Data.RenderTilemap();
    form.RefreshViews(true);
}

QRgb MapColor(const TMode7Data& data, int x, int y) {
    // The picture holds palette indices, so the expected colour goes through the palette. qRgb
    // sets alpha to 255, which is why the callers OR 0xFF000000 into a grabbed pixel before
    // comparing.
    const TColorEntry& color = data.Palette[data.MapPicture.Row(y)[x]];
    return qRgb(color.Red, color.Green, color.Blue);
}

} // namespace

// Three coordinate systems meet here: points of the viewport, which the tests name; points of the
// magnified image, which the events carry; and map pixels, 1024 to a side. SendMouse and Wheel go
// from the first to the second, MapPointUnder from the first to the third. The window is shared
// state, but it is rebuilt for each test row, so zoom, grid and scroll position don't carry over.
class TestZoom : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;

    // Valid only between init and cleanup, as the fixture owns the form.
    TForm_Main& Form() { return *Window->Form; }
    QWidget* Viewport() { return Form().ScrollBox->viewport(); }
    QPoint Scroll() { return Window->Scroll(); }
    void ScrollTo(QPoint position) { Window->ScrollTo(position); }
    // The pattern map at a zoom step and scroll position, and the cell that visible (a point of the
    // viewport) shows there.
    QPoint ShowPatternAt(int step, QPoint scroll, QPoint visible) {
        FillPatternWorkspace(Form());
        // The zoom comes before the scroll position, because the image's size at that zoom sets
        // how far the view can scroll.
        Form().SetZoomStep(step, QPoint());
        ScrollTo(scroll);
        // The cell is worked out from the scroll position actually reached, not the one asked for,
        // so a row may ask for more than the scroll bars allow. With scroll 100, 200 and visible
        // 37, 41 at 100%, map point 137, 241 lies in cell 17, 30.
        const QPointF map = MapPointUnder(visible);
        return {static_cast<int>(std::floor(map.x() / 8)), static_cast<int>(std::floor(map.y() / 8))};
    }
    void SendMouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint visible) {
        // Image coordinates include the part scrolled out of sight, so they must be worked out
        // anew after each scroll or zoom; the same visible point then gives another local one.
        const QPoint local = Form().Image_Tilemap->mapFrom(Viewport(), visible);
        // As in Qt's own events, button is the one that caused the event and held is the state
        // after it: a move has no button, and a release names the button but no longer holds it.
        QMouseEvent event(type, QPointF(local), QPointF(Form().Image_Tilemap->mapToGlobal(local)), button,
                          held, Qt::NoModifier);
        QApplication::sendEvent(Form().Image_Tilemap, &event);
    }
    void Wheel(QPoint visible, int delta) {
        const QPoint local = Form().Image_Tilemap->mapFrom(Viewport(), visible);
        // The angle delta counts eighths of a degree, so 120 is one notch of a common wheel. The
        // pixel delta stays null, which leaves the angle as the only measure of the turn.
        QWheelEvent event(QPointF(local), QPointF(Form().Image_Tilemap->mapToGlobal(local)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Form().Image_Tilemap, &event);
    }
    // The map point under a point of the visible area, worked out in fractions.
    QPointF MapPointUnder(QPoint visible) {
        // The scroll position is in magnified pixels, so it is added before dividing by the
        // factor. Fractions are kept because several screen pixels share one map pixel above 100%.
        const double factor = Form().Zoom().Factor();
        return QPointF((Scroll().x() + visible.x()) / factor, (Scroll().y() + visible.y()) / factor);
    }

  private slots:
    void init() {
        // Qt Test runs init before each data row as well as each plain test, so a row starts with
        // a new window.
        Window = std::make_unique<TWindowFixture>();
        // Shortcuts and keyboard focus work only in an active window, so the key tests depend on
        // this.
        QVERIFY(Window->ShowActive());
    }
    void cleanup() { Window.reset(); }

    void hoverFindsTheCellUnderThePointer_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<QPoint>("scroll");
        QTest::addColumn<QPoint>("visible");
        // Step 0 shrinks the map to a quarter: 201 * 4 = 804 is in column 100, 130 * 4 = 520 in
        // row 65.
        QTest::newRow("25%") << 0 << QPoint(0, 0) << QPoint(201, 130);
        // 511 * 2 = 1022 is still in cell 127, the last on both axes.
        QTest::newRow("50%, far corner") << 1 << QPoint(0, 0) << QPoint(511, 511);
        QTest::newRow("100%, scrolled") << 2 << QPoint(100, 200) << QPoint(37, 41);
        QTest::newRow("200%, scrolled") << 3 << QPoint(333, 517) << QPoint(15, 16);
        // A cell is 24 screen pixels wide here. 240 + 23 = 263 is the last pixel of column 10, and
        // 480 + 24 = 504 the first of row 21, so an error of one pixel finds the wrong cell.
        QTest::newRow("300%, cell edge") << 4 << QPoint(240, 480) << QPoint(23, 24);
        QTest::newRow("600%, scrolled") << 6 << QPoint(3001, 2999) << QPoint(400, 300);
        // The scroll position asked for lies far beyond the 8192 pixel image, so the view stops at
        // its largest.
        QTest::newRow("800%, largest scroll") << 7 << QPoint(100000, 100000) << QPoint(600, 500);
    }
    void hoverFindsTheCellUnderThePointer() {
        QFETCH(int, step);
        QFETCH(QPoint, scroll);
        QFETCH(QPoint, visible);
        const QPoint cell = ShowPatternAt(step, scroll, visible);
        const int column = cell.x(), row = cell.y();
        // Guards the expectation itself: outside the 128 x 128 cells PatternTile would still
        // return a number, but one that no cell shows.
        QVERIFY(column >= 0 && column < 128 && row >= 0 && row < 128);
        SendMouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, visible);
        QCOMPARE(Form().LV_Tiles->currentRow(), int(PatternTile(column, row)));
        // A list's current row and its selection are separate states in Qt, so both are checked.
        QVERIFY(Form().LV_Tiles->currentItem()->isSelected());
    }

    void ctrlWheelZoomsAroundThePointer() {
        FillPatternWorkspace(Form());
        ScrollTo(QPoint(200, 300));
        const QPoint pointer(150, 100);
        // The pointer is over map point 350, 400. To keep it there the scroll position must become
        // 550, 700 at 200%, 1250, 1500 at 400% and 900, 1100 at 300%: whole numbers, so rounding
        // can't blur the comparison.
        const QPointF before = MapPointUnder(pointer);
        Wheel(pointer, 120);
        QCOMPARE(Form().Zoom(), (TZoom{2, 1}));
        QCOMPARE(MapPointUnder(pointer), before);
        Wheel(pointer, 120);
        Wheel(pointer, 120);
        QCOMPARE(Form().Zoom(), (TZoom{4, 1}));
        QCOMPARE(MapPointUnder(pointer), before);
        Wheel(pointer, -120);
        QCOMPARE(Form().Zoom(), (TZoom{3, 1}));
        QCOMPARE(MapPointUnder(pointer), before);
        QCOMPARE(Form().Image_Tilemap->size(), QSize(3072, 3072));
        // Without Ctrl the wheel scrolls as before and leaves the zoom alone.
        const QPoint local = Form().Image_Tilemap->mapFrom(Viewport(), pointer);
        // The same wheel movement with no modifier. The local point had to be mapped again, since
        // the zooming moved the image under the pointer.
        QWheelEvent plain(QPointF(local), QPointF(Form().Image_Tilemap->mapToGlobal(local)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Form().Image_Tilemap, &plain);
        QCOMPARE(Form().Zoom(), (TZoom{3, 1}));
    }

    void keysStepThroughTheZoomsAndShowThemInTheStatusBar() {
        const QString status = Window->Find<QLabel>("SimpleText")->text();
        auto* facts = Window->Find<QLabel>("StatusFacts");
        QVERIFY(facts);
        QVERIFY(!facts->isVisible());
        const struct {
            Qt::Key Key;
            int Times;
            TZoom Zoom;
            const char* Shown; // nullptr: the section is hidden
        } steps[] = {
            {Qt::Key_Plus, 1, {2, 1}, "zoom 200%"}, {Qt::Key_Plus, 9, {8, 1}, "zoom 800%"},
            {Qt::Key_0, 1, {1, 1}, nullptr},        {Qt::Key_Minus, 1, {1, 2}, "zoom 50%"},
            {Qt::Key_Minus, 5, {1, 4}, "zoom 25%"}, {Qt::Key_Equal, 2, {1, 1}, nullptr},
        };
        // The entries run in order on one window, each starting from the zoom the last one left.
        // Nine presses of Plus from 200% need only four to reach 800%, and five of Minus from 50%
        // only one to reach 25%; the rest show that the ends hold. Ctrl+= counts as Plus: two
        // presses lead from 25% to 100%.
        for (const auto& step : steps) {
            for (int n = 0; n < step.Times; ++n)
                QTest::keyClick(Form().ScrollBox, step.Key, Qt::ControlModifier);
            QCOMPARE(Form().Zoom(), step.Zoom);
            // The image itself takes the magnified size, from 256 pixels a side at 25% to 8192 at
            // 800%.
            QCOMPARE(Form().Image_Tilemap->size(), QSize(step.Zoom.ToView(1024), step.Zoom.ToView(1024)));
            QCOMPARE(facts->isVisible(), step.Shown != nullptr);
            if (step.Shown) QCOMPARE(facts->text(), QString::fromLatin1(step.Shown));
        }
        // The tile count's own text is not touched by any of it.
        QCOMPARE(Window->Find<QLabel>("SimpleText")->text(), status);
    }

    void ctrl9ShowsTheWholeMap_data() {
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<TZoom>("zoom");
        // The map needs 512 pixels at 50% and 1024 at 100%, so the larger window has room for full
        // size and the smaller one does not.
        QTest::newRow("design size") << QSize(792, 573) << TZoom{1, 2};
        QTest::newRow("large") << QSize(1300, 1160) << TZoom{1, 1};
    }
    void ctrl9ShowsTheWholeMap() {
        QFETCH(QSize, windowSize);
        QFETCH(TZoom, zoom);
        Form().resize(windowSize);
        QApplication::processEvents();
        // A small screen may keep the window from reaching its size, and then the expected zoom
        // would be wrong. The 200 pixels allow for what lies beside the map view: at 1300 wide the
        // row is skipped below 1100.
        if (Form().ScrollBox->maximumViewportSize().width() < windowSize.width() - 200)
            QSKIP("the offscreen screen is smaller than this window");
        QTest::keyClick(&Form(), Qt::Key_8, Qt::ControlModifier); // no shortcut: nothing happens
        QTest::keyClick(&Form(), Qt::Key_9, Qt::ControlModifier);
        QCOMPARE(Form().Zoom(), zoom);
        // Pending layout work must run before the scroll bar ranges are read. A maximum of 0 on
        // both then means that nothing is left to scroll to.
        QApplication::processEvents();
        QCOMPARE(Form().ScrollBox->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(Form().ScrollBox->verticalScrollBar()->maximum(), 0);
    }

    // Nearest neighbour: every screen pixel has the colour of the one map pixel under it.
    void paintsOnlyWholeMapPixels_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<QPoint>("scroll");
        QTest::newRow("25%") << 0 << QPoint(0, 0);
        QTest::newRow("50%") << 1 << QPoint(0, 0);
        // Neither coordinate is a multiple of 3, so the area begins inside a map pixel and not at
        // its edge; the 800% row does the same with 8.
        QTest::newRow("300%") << 4 << QPoint(1001, 713);
        QTest::newRow("800%") << 7 << QPoint(4093, 6151);
    }
    void paintsOnlyWholeMapPixels() {
        QFETCH(int, step);
        QFETCH(QPoint, scroll);
        FillPatternWorkspace(Form());
        Form().SetZoomStep(step, QPoint());
        ScrollTo(scroll);
        const TZoom zoom = Form().Zoom();
        // The area is in image coordinates and starts at the scroll position, so it covers what is
        // visible.
        const QRect area(Scroll(), QSize(std::min(100, zoom.ToView(1024)), std::min(90, zoom.ToView(1024))));
        const QImage shown = Form().Image_Tilemap->grab(area).toImage();
        QCOMPARE(shown.size(), area.size());
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                // Multiplying before dividing keeps the integer arithmetic exact, and the division
                // rounds down to the map pixel. At 300%, screen column 1001 shows map column 333;
                // at 25%, column 5 shows map column 20.
                const int mapX = (area.left() + x) * zoom.Den / zoom.Num;
                const int mapY = (area.top() + y) * zoom.Den / zoom.Num;
                if ((shown.pixel(x, y) | 0xFF000000u) != MapColor(Form().Data, mapX, mapY))
                    QFAIL(qPrintable(QStringLiteral("screen pixel %1, %2").arg(x).arg(y)));
            }
    }

    // The grid of spacing pixels at the present zoom, in the view's top-left area: off the lines
    // the map shows as it is; along every line at least a third of the pixels stand out from the
    // ground, whichever its colour.
    void VerifyGridLines(const QColor& ground, int spacing) {
        ScrollTo(QPoint(0, 0));
        const QRect area(0, 0, 64, 48);
        // The distance between lines on the screen: spacing 8 gives 8 pixels at 100% and 32 at
        // 400%. Lines are expected at its multiples, counted from the image's top left.
        const int cell = Form().Zoom().ToView(spacing);
        const QImage shown = Form().Image_Tilemap->grab(area).toImage();
        const auto plain = [&](int x, int y) { return (shown.pixel(x, y) | 0xFF000000u) == ground.rgb(); };
        const QString where = QStringLiteral("zoom %1, spacing %2").arg(Form().ZoomStep()).arg(spacing);
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                if (x % cell != 0 && y % cell != 0 && !plain(x, y))
                    QFAIL(qPrintable(where + QStringLiteral(", pixel %1, %2").arg(x).arg(y)));
        // Counting pixels rather than demanding a solid line leaves room for a dashed or
        // two-coloured one. A column of 48 pixels needs at least 16 that differ from the ground, a
        // row of 64 at least 22.
        for (int line = 0; line < area.width(); line += cell) {
            int standing = 0;
            for (int y = 0; y < area.height(); ++y)
                standing += plain(line, y) ? 0 : 1;
            QVERIFY2(standing * 3 >= area.height(),
                     qPrintable(where + QStringLiteral(", column %1").arg(line)));
        }
        for (int line = 0; line < area.height(); line += cell) {
            int standing = 0;
            for (int x = 0; x < area.width(); ++x)
                standing += plain(x, line) ? 0 : 1;
            QVERIFY2(standing * 3 >= area.width(), qPrintable(where + QStringLiteral(", row %1").arg(line)));
        }
    }
    void VerifyNoGrid(const QColor& ground) {
        // The area is in image coordinates, so the scroll position has no influence and no
        // scrolling is needed first.
        const QRect area(0, 0, 64, 48);
        const QImage shown = Form().Image_Tilemap->grab(area).toImage();
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                QCOMPARE(shown.pixel(x, y) | 0xFF000000u, ground.rgb());
    }
    void SetGround(const QColor& ground) {
        // Changes only colour 0, so the ground is uniform only while the map uses that index
        // throughout, as the callers expect of a new window. Don't combine it with
        // FillPatternWorkspace.
        Form().Data.Palette[0] = {static_cast<std::uint8_t>(ground.blue()),
                                  static_cast<std::uint8_t>(ground.green()),
                                  static_cast<std::uint8_t>(ground.red()), 0};
        Form().RefreshViews(true);
    }

    void gridShowsOnDarkAndLightMapsFromFullSize_data() {
        QTest::addColumn<QColor>("ground");
        QTest::newRow("black") << QColor(0, 0, 0);
        QTest::newRow("white") << QColor(255, 255, 255);
        // Mid grey is the hard case for a line drawn by inverting the ground: 255 - 128 = 127
        // could hardly be told from it.
        QTest::newRow("grey") << QColor(128, 128, 128);
    }
    void gridShowsOnDarkAndLightMapsFromFullSize() {
        QFETCH(QColor, ground);
        SetGround(ground);
        // A copy, not a reference, so that drawing into the map would show as a difference later.
        const TIndexedPicture mapBefore = Form().Data.MapPicture;
        QTest::keyClick(&Form(), Qt::Key_G, Qt::ControlModifier);
        QVERIFY(Form().Action_Grid->isChecked());
        // At 50% the cells' lines would lie 4 pixels apart: not drawn.
        Form().SetZoomStep(1, QPoint());
        VerifyNoGrid(ground);
        for (const int step : {MapZoom::OneStep, 3, 5}) {
            Form().SetZoomStep(step, QPoint());
            VerifyGridLines(ground, 8);
        }
        // Drawn over the map, never into it.
        QVERIFY(std::equal(mapBefore.Data(), mapBefore.Data() + 1024 * 1024, Form().Data.MapPicture.Data()));
        // The view is still at 400%, where the lines were just found, so their absence now comes
        // from the switch and not from too narrow a spacing.
        QTest::keyClick(&Form(), Qt::Key_G, Qt::ControlModifier);
        VerifyNoGrid(ground);
    }

    void gridOfSixteenAndThirtyTwoPixels_data() {
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("drawn");
        // What counts is the distance on the screen, not the spacing or zoom alone: 16 at 50% and
        // 32 at 25% both give 8 pixels and are drawn, while 16 at 25% gives 4 and is not.
        QTest::newRow("16 at 50%") << 16 << 1 << true;
        QTest::newRow("16 at 300%") << 16 << 4 << true;
        QTest::newRow("16 at 25%") << 16 << 0 << false;
        QTest::newRow("32 at 25%") << 32 << 0 << true;
        QTest::newRow("32 at 100%") << 32 << int(MapZoom::OneStep) << true;
    }
    void gridOfSixteenAndThirtyTwoPixels() {
        QFETCH(int, spacing);
        QFETCH(int, step);
        QFETCH(bool, drawn);
        const QColor ground(40, 80, 120);
        SetGround(ground);
        Form().SetZoomStep(step, QPoint());
        // Choosing the spacing turns the grid on.
        QVERIFY(!Form().Action_Grid->isChecked());
        Window->Find<QAction>(qPrintable(QStringLiteral("Action_Grid%1").arg(spacing)))->trigger();
        QVERIFY(Form().Action_Grid->isChecked());
        if (drawn)
            VerifyGridLines(ground, spacing);
        else
            VerifyNoGrid(ground);
        // Choosing another spacing while the grid is on replaces the old one.
        Window->Find<QAction>("Action_Grid8")->trigger();
        QCOMPARE(Form().Image_Tilemap->GridSpacing(), 8);
    }

    void focusedViewScrollsByKeys_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("key");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QString>("to"); // "dx,dy" or "home" / "end"
        QTest::newRow("right by a cell at 100%") << 2 << int(Qt::Key_Right) << QPoint(40, 40) << "8,0";
        // A step is one cell of 8 map pixels at the present magnification: 8 * 4 = 32 screen
        // pixels here, 64 at 800%.
        QTest::newRow("down by a cell at 400%") << 5 << int(Qt::Key_Down) << QPoint(400, 400) << "0,32";
        QTest::newRow("left by a cell at 800%") << 7 << int(Qt::Key_Left) << QPoint(640, 640) << "-64,0";
        QTest::newRow("up by a cell at 200%") << 3 << int(Qt::Key_Up) << QPoint(100, 100) << "0,-16";
        QTest::newRow("page down") << 3 << int(Qt::Key_PageDown) << QPoint(0, 0) << "0,page";
        QTest::newRow("page up") << 3 << int(Qt::Key_PageUp) << QPoint(500, 1500) << "0,-page";
        QTest::newRow("home") << 4 << int(Qt::Key_Home) << QPoint(900, 700) << "home";
        QTest::newRow("end") << 4 << int(Qt::Key_End) << QPoint(10, 10) << "end";
    }
    void focusedViewScrollsByKeys() {
        QFETCH(int, step);
        QFETCH(int, key);
        QFETCH(QPoint, from);
        QFETCH(QString, to);
        Form().SetZoomStep(step, QPoint());
        ScrollTo(from);
        Form().ScrollBox->setFocus();
        QVERIFY(Form().ScrollBox->hasFocus());
        QScrollBar* vertical = Form().ScrollBox->verticalScrollBar();
        QPoint expected;
        if (to == QLatin1String("home")) {
            expected = QPoint(0, 0);
        } else if (to == QLatin1String("end")) {
            // The far corner depends on the viewport's size, so it is read from the scroll bars
            // after the zoom was set.
            expected = QPoint(Form().ScrollBox->horizontalScrollBar()->maximum(), vertical->maximum());
        } else {
            const QStringList parts = to.split(QLatin1Char(','));
            // Page amounts come from the vertical scroll bar, so "page" makes sense only as the
            // second part of a row's text.
            const auto amount = [&](const QString& part) {
                if (part == QLatin1String("page")) return vertical->pageStep();
                if (part == QLatin1String("-page")) return -vertical->pageStep();
                return part.toInt();
            };
            // The sum is not limited to the scroll range, so a row's starting point must leave
            // room for the whole step.
            expected = from + QPoint(amount(parts[0]), amount(parts[1]));
        }
        QTest::keyClick(Form().ScrollBox, Qt::Key(key));
        QCOMPARE(Scroll(), expected);
        // Tab reaches the map view too, so that it can be scrolled without a mouse.
        QCOMPARE(Form().ScrollBox->focusPolicy(), Qt::StrongFocus);
    }

    void dragKeepsTheGrabbedPointUnderThePointerWhenMagnified() {
        FillPatternWorkspace(Form());
        Form().SetZoomStep(3, QPoint());
        ScrollTo(QPoint(500, 500));
        // The press at 300, 300 fixes the grabbed point. Moving the pointer 50 left and 40 up must
        // scroll by just that much, 500 + 50 and 500 + 40, in screen pixels and not scaled by the
        // zoom.
        SendMouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(300, 300));
        SendMouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(250, 260));
        QCOMPARE(Scroll(), QPoint(550, 540));
        const int selected = Form().LV_Tiles->currentRow();
        // Measured from the press, the pointer is now 200 left and 200 up, hence 700, 700. An
        // error that builds up from one move to the next would show here.
        SendMouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(100, 100));
        QCOMPARE(Scroll(), QPoint(700, 700));
        QCOMPARE(Form().LV_Tiles->currentRow(), selected); // no lookup during a drag
        SendMouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(100, 100));
        QVERIFY(!Form().IsDragging());
        // With no button held the lookup works again, at the position the drag left.
        SendMouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPoint(100, 100));
        // (700 + 100) / 2 = 400 map pixels: cell 50 on both axes.
        QCOMPARE(Form().LV_Tiles->currentRow(), int(PatternTile(50, 50)));
    }

    void tooltipDescribesTheCellUnderThePointer_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<QPoint>("scroll");
        QTest::addColumn<QPoint>("visible");
        // Map point 200, 74 is in cell 25, 9, whose tile is (9 * 131 + 25 * 7) % 256 = 74.
        QTest::newRow("50%") << 1 << QPoint(0, 0) << QPoint(100, 37);
        QTest::newRow("300%, scrolled") << 4 << QPoint(1500, 900) << QPoint(61, 200);
        QTest::newRow("800%, scrolled") << 7 << QPoint(4000, 2500) << QPoint(300, 17);
    }
    void tooltipDescribesTheCellUnderThePointer() {
        QFETCH(int, step);
        QFETCH(QPoint, scroll);
        QFETCH(QPoint, visible);
        const QPoint cell = ShowPatternAt(step, scroll, visible);
        const int column = cell.x(), row = cell.y();
        const QPoint local = Form().Image_Tilemap->mapFrom(Viewport(), visible);
        // A tooltip left from before would satisfy the visibility check below, so it is hidden
        // first.
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, local, Form().Image_Tilemap->mapToGlobal(local));
        QApplication::sendEvent(Form().Image_Tilemap, &help);
        QVERIFY(QToolTip::isVisible());
        // Only the beginning of the text is fixed. The comma after the tile number belongs to it,
        // so that tile 7 can't pass for tile 74.
        QVERIFY2(
            QToolTip::text().startsWith(
                QStringLiteral("cell %1, %2: tile %3,").arg(column).arg(row).arg(PatternTile(column, row))),
            qPrintable(QToolTip::text()));
        QToolTip::hideText();
    }

    void tileHighlightCoversTheMagnifiedCells() {
        FillPatternWorkspace(Form());
        Form().SetZoomStep(5, QPoint());
        ScrollTo(QPoint(0, 0));
        QTest::keyClick(&Form(), Qt::Key_H, Qt::ControlModifier);
        SendMouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPoint(40, 40)); // map 10, 10: cell 1, 1
        QCOMPARE(Form().Overlay().ChosenTile(), int(PatternTile(1, 1)));
        // Three by three cells of 32 screen pixels. Tile 138 of cell 1, 1 occurs in none of the
        // other eight, so only the middle square may be tinted.
        const QImage shown = Form().Image_Tilemap->grab(QRect(0, 0, 96, 96)).toImage();
        // Cell 1, 1 is the screen square from 32 to 63: tinted all over; cell 0, 0 is plain.
        for (const QPoint at : {QPoint(32, 32), QPoint(63, 63), QPoint(40, 60)})
            QVERIFY((shown.pixel(at) | 0xFF000000u) != MapColor(Form().Data, at.x() / 4, at.y() / 4));
        // 31, 31 and 64, 64 touch the highlighted square diagonally from outside, so a tint one
        // pixel too large fails here.
        for (const QPoint at : {QPoint(0, 0), QPoint(31, 31), QPoint(64, 64)})
            QCOMPARE(shown.pixel(at) | 0xFF000000u, MapColor(Form().Data, at.x() / 4, at.y() / 4));
    }
};

TARNWICK_TEST_MAIN(TestZoom)
#include "zoom_test.moc"
