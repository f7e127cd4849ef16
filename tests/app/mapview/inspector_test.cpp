// The tile inspector of the map view: the tooltip about the cell under the pointer, and the
// highlight of every cell that uses the tile under the pointer (Ctrl+H).

#include "AppTestMain.h"
#include "ImageControl.h"
#include "MapViewLook.h"
#include "TempDir.h"
#include "WindowFixture.h"

#include <QAction>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QtTest>

namespace {

const QString Shortcuts = QStringLiteral("\n\nCtrl+O: lost cells on or off"
                                         "\nCtrl+H: cells of the tile under the pointer on or off"
                                         "\nCtrl+M: Mode 7 preview");

} // namespace

class TestTileInspector : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TTempDir> Folder;

    TForm_Main& Form() { return *Window->Form; }
    TImageControl* View() { return Form().Image_Tilemap; }

    void LoadOverflowingPicture() {
        RunCommand(Form(), "Btn_LoadPicture", Folder->Write("map.bmp", OverflowingPictureBmp()));
    }
    // The tooltip that the view shows for a map point, or empty when it shows none.
    QString TipAt(QPoint map) {
        QHelpEvent help(QEvent::ToolTip, map, View()->mapToGlobal(map));
        QApplication::sendEvent(View(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
    void Mouse(QEvent::Type type, QPoint map, Qt::MouseButtons held) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(map), QPointF(View()->mapToGlobal(map)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(View(), &event);
    }
    void Hover(QPoint map) { Mouse(QEvent::MouseMove, map, Qt::NoButton); }
    static QPoint CellCentre(int column, int row) { return {column * 8 + 4, row * 8 + 4}; }

    // The cells of tile tinted, the others plain; none tinted for -1.
    QString HighlightMismatch(const TShownMap& shown, int tile) {
        const TMode7Data& data = Form().Data;
        return LookMismatch(shown, data, [&](int column, int row) {
            return data.Tilemap[static_cast<std::size_t>(row * 128 + column)] == tile ? TCellLook::ChosenTile
                                                                                      : TCellLook::Plain;
        });
    }
    QString HighlightMismatch(int tile) { return HighlightMismatch(PaintedMap(Form()), tile); }
    // The same in what the window shows now, after the repaints it has done.
    QString OnScreenHighlightMismatch(int tile) { return HighlightMismatch(OnScreenMap(Form()), tile); }

  private slots:
    void init() {
        Folder = std::make_unique<TTempDir>();
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
    }
    void cleanup() {
        QToolTip::hideText();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        Window.reset();
        Folder.reset();
    }

    void tooltipOnAFreshWorkspace() {
        QCOMPARE(TipAt({3, 5}), QStringLiteral("cell 0, 0: tile 0, used by 16384 cells\n"
                                               "tilemap entry at VRAM word $0000\n"
                                               "first pixel of tile 0 at VRAM word $0000") +
                                    Shortcuts);
    }

    // The cells of the overflowing picture: contents below 256 have tiles of the same number, each
    // used by 55 cells; content 256 onwards lost its tile and shows tile 0, which 2458 cells use
    // (55 of content 0 and the 2403 lost ones).
    void tooltipText_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("text");
        QTest::newRow("kept, cell 5, 1") << QPoint(45, 12)
                                         << "cell 5, 1: tile 133, used by 55 cells\n"
                                            "tilemap entry at VRAM word $0085\n"
                                            "first pixel of tile 133 at VRAM word $2140";
        QTest::newRow("lost, cell 0, 2")
            << QPoint(0, 16)
            << "cell 0, 2: tile 0, used by 2458 cells, lost: no tile holds its pixels\n"
               "tilemap entry at VRAM word $0100\n"
               "first pixel of tile 0 at VRAM word $0000";
        QTest::newRow("kept after the lost ones, cell 44, 2") << QPoint(359, 23)
                                                              << "cell 44, 2: tile 0, used by 2458 cells\n"
                                                                 "tilemap entry at VRAM word $012C\n"
                                                                 "first pixel of tile 0 at VRAM word $0000";
        QTest::newRow("last cell") << QPoint(1023, 1023)
                                   << "cell 127, 127: tile 171, used by 55 cells\n"
                                      "tilemap entry at VRAM word $3FFF\n"
                                      "first pixel of tile 171 at VRAM word $2AC0";
    }
    void tooltipText() {
        QFETCH(QPoint, point);
        QFETCH(QString, text);
        LoadOverflowingPicture();
        QCOMPARE(TipAt(point), text + Shortcuts);
    }

    // After a VRAM load the map is drawn from the tiles: the cell that was lost is lost no more.
    void tooltipFollowsALoad() {
        LoadOverflowingPicture();
        const QString lost =
            QStringLiteral("cell 0, 2: tile 0, used by 2458 cells, lost: no tile holds its pixels");
        QCOMPARE(TipAt(CellCentre(0, 2)).section(QLatin1Char('\n'), 0, 0), lost);
        const std::string path = Folder->Path("vram.bin");
        Form().Data.WriteVRAMFile(path);
        RunCommand(Form(), "Btn_LoadVRAM", path);
        QCOMPARE(TipAt(CellCentre(0, 2)).section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("cell 0, 2: tile 0, used by 2458 cells"));
    }

    void noTooltipDuringADrag() {
        Mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
        QVERIFY(Form().IsDragging());
        QCOMPARE(TipAt({100, 100}), QString());
        Mouse(QEvent::MouseButtonRelease, {100, 100}, Qt::NoButton);
        QVERIFY(TipAt({100, 100}).startsWith(QStringLiteral("cell 12, 12:")));
    }

    void highlightFollowsThePointer() {
        LoadOverflowingPicture();
        Hover(CellCentre(5, 1)); // tile 133
        QTest::keyClick(&Form(), Qt::Key_H, Qt::ControlModifier);
        QVERIFY(Form().Action_TileHighlight->isChecked());
        QCOMPARE(Form().Overlay().ChosenTile(), 133);
        QCOMPARE(HighlightMismatch(133), QString());

        Hover(CellCentre(0, 2)); // lost: shows tile 0
        QCOMPARE(Form().Overlay().ChosenTile(), 0);
        QCOMPARE(HighlightMismatch(0), QString());

        QTest::keyClick(&Form(), Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(Form().Overlay().ChosenTile(), -1);
        QCOMPARE(HighlightMismatch(-1), QString());
    }

    // Moving to a cell of another tile repaints the cells of both tiles, wherever they are in sight.
    void highlightRepaintsTheCellsOfBothTiles() {
        LoadOverflowingPicture();
        Hover(CellCentre(5, 1));
        QTest::keyClick(&Form(), Qt::Key_H, Qt::ControlModifier);
        QTRY_COMPARE(OnScreenHighlightMismatch(133), QString());
        Hover(CellCentre(6, 1));
        QTRY_COMPARE(OnScreenHighlightMismatch(134), QString());
        Hover(CellCentre(0, 2));
        QTRY_COMPARE(OnScreenHighlightMismatch(0), QString());
    }

    // A move to another cell of the same tile, and any move during a drag, keep the highlight.
    void highlightHoldsStillDuringADrag() {
        LoadOverflowingPicture();
        QTest::keyClick(&Form(), Qt::Key_H, Qt::ControlModifier);
        Hover(CellCentre(5, 1));
        Mouse(QEvent::MouseButtonPress, CellCentre(5, 1), Qt::LeftButton);
        Mouse(QEvent::MouseMove, CellCentre(6, 1), Qt::LeftButton);
        QCOMPARE(Form().Overlay().ChosenTile(), 133);
        Mouse(QEvent::MouseButtonRelease, CellCentre(6, 1), Qt::NoButton);
        Hover(CellCentre(6, 1));
        QCOMPARE(Form().Overlay().ChosenTile(), 134);
    }

    // A new tilemap puts another tile under the pointer; the highlight takes it at once.
    void highlightFollowsATilemapLoad() {
        LoadOverflowingPicture();
        Hover(CellCentre(5, 1));
        QTest::keyClick(&Form(), Qt::Key_H, Qt::ControlModifier);
        std::array<std::uint8_t, TMode7Data::CellCount> tilemap{};
        tilemap[1 * 128 + 5] = 9;
        const std::string path = Folder->Write("tilemap.bin", {tilemap.begin(), tilemap.end()});
        RunCommand(Form(), "Btn_LoadTilemap", path);
        QCOMPARE(Form().Overlay().ChosenTile(), 9);
        QCOMPARE(HighlightMismatch(9), QString());
    }

    // Both at once: the chosen tile's cells are tinted, the lost ones outlined on top.
    void highlightAndOverlayTogether() {
        LoadOverflowingPicture();
        Hover(CellCentre(0, 2)); // tile 0, which all lost cells show
        QTest::keyClick(&Form(), Qt::Key_H, Qt::ControlModifier);
        QTest::keyClick(&Form(), Qt::Key_O, Qt::ControlModifier);
        const QImage shown = PaintedMap(Form()).Image;
        const QImage plain = PlainMap(Form().Data);
        QVERIFY(CellIsOutlined(shown, 0, 2, TCellOverlay::LostOutline.rgb()));
        QVERIFY(!CellIsOutlined(shown, 44, 2, TCellOverlay::LostOutline.rgb()));
        QVERIFY(CellIsTinted(shown, plain, 44, 2, TCellOverlay::TileTint.rgb()));
        QVERIFY(CellIsPlain(shown, plain, 5, 1));
    }
};

TARNWICK_TEST_MAIN(TestTileInspector)
#include "inspector_test.moc"
