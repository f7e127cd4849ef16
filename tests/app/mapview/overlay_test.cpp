// The overflow overlay of the map view (Ctrl+O): every cell that lost its tile is tinted and
// outlined over the map, the map picture itself stays as it is, and the overlay follows each load.

#include "AppTestMain.h"
#include "ImageControl.h"
#include "MapViewLook.h"
#include "TempDir.h"
#include "WindowFixture.h"

#include <QAction>
#include <QtTest>
#include <cstring>

class TestOverflowOverlay : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TTempDir> Folder;

    TForm_Main& Form() { return *Window->Form; }
    QImage Shown() { return PaintedMap(Form()).Image; }
    void PressCtrlO() { QTest::keyClick(&Form(), Qt::Key_O, Qt::ControlModifier); }
    void LoadOverflowingPicture() {
        RunCommand(Form(), "Btn_LoadPicture", Folder->Write("map.bmp", OverflowingPictureBmp()));
    }

    // Lost cells marked, or none (after loads that leave no cell lost).
    static TCellLook LostLook(int column, int row) {
        return OverflowCellIsLost(column, row) ? TCellLook::Lost : TCellLook::Plain;
    }
    static TCellLook PlainLook(int, int) { return TCellLook::Plain; }

  private slots:
    void init() {
        Folder = std::make_unique<TTempDir>();
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
    }
    void cleanup() {
        Window.reset();
        Folder.reset();
    }

    void marksExactlyTheLostCells() {
        LoadOverflowingPicture();
        QCOMPARE(Form().Data.TileCount, 256 + 2403); // each lost cell counts as one more miss
        PressCtrlO();
        QVERIFY(Form().Action_OverflowOverlay->isChecked());
        QCOMPARE(LookMismatch(PaintedMap(Form()), Form().Data, LostLook), QString());
    }

    void secondCtrlOShowsThePlainMapAgain() {
        LoadOverflowingPicture();
        const QImage before = Shown();
        PressCtrlO();
        QVERIFY(Shown() != before);
        PressCtrlO();
        QVERIFY(!Form().Action_OverflowOverlay->isChecked());
        QCOMPARE(Shown(), before);
    }

    // What the window shows, not a fresh painting: each toggle repaints the visible map.
    void togglingRepaintsTheView() {
        LoadOverflowingPicture();
        QTRY_COMPARE(LookMismatch(OnScreenMap(Form()), Form().Data, PlainLook), QString());
        PressCtrlO();
        QTRY_COMPARE(LookMismatch(OnScreenMap(Form()), Form().Data, LostLook), QString());
        PressCtrlO();
        QTRY_COMPARE(LookMismatch(OnScreenMap(Form()), Form().Data, PlainLook), QString());
    }

    // The overlay is painted over the view; the map picture, which the view shows without a copy,
    // keeps every pixel.
    void leavesTheMapPictureAlone() {
        LoadOverflowingPicture();
        const TIndexedPicture& map = Form().Data.MapPicture;
        const std::vector<std::uint8_t> before(map.Data(), map.Data() + map.ByteCount());
        PressCtrlO();
        Shown();
        QVERIFY(std::memcmp(before.data(), map.Data(), before.size()) == 0);
        QCOMPARE(Form().Image_Tilemap->Image().constBits(), map.Data());
        PressCtrlO();
        QVERIFY(std::memcmp(before.data(), map.Data(), before.size()) == 0);
    }

    // Only the exposed part is painted, and there the cells are where the map has them: a repaint
    // of one lost cell's rectangle shows it marked, exactly as the full picture does.
    void partialRepaintMarksTheCellsInIt() {
        LoadOverflowingPicture();
        PressCtrlO();
        const QImage full = Shown();
        const QRect area(0, 16, 24, 8); // cells 0 to 2 of row 2: all lost
        const QImage part = Form().Image_Tilemap->grab(area).toImage();
        QCOMPARE(part, full.copy(area));
    }

    // The overlay is worked out anew after every load while it is on.
    void followsLoads_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("lostAfter");
        // Loading the workspace's own VRAM image or tilemap draws the map from the tiles, so no
        // cell differs from its tile any more; a palette keeps the map's pixels and its lost cells.
        QTest::newRow("VRAM") << "Btn_LoadVRAM" << false;
        QTest::newRow("tilemap") << "Btn_LoadTilemap" << false;
        QTest::newRow("palette") << "Btn_LoadPalette" << true;
    }
    void followsLoads() {
        QFETCH(QString, button);
        QFETCH(bool, lostAfter);
        LoadOverflowingPicture();
        const std::string path = Folder->Path("data.bin");
        if (button == "Btn_LoadVRAM") Form().Data.WriteVRAMFile(path);
        if (button == "Btn_LoadTilemap") Form().Data.WriteTilemapFile(path);
        if (button == "Btn_LoadPalette") {
            Form().Data.Palette[7] = {0, 200, 0, 0}; // the ground turns green
            Form().Data.WritePaletteFile(path);
        }
        PressCtrlO();
        RunCommand(Form(), button.toLatin1().constData(), path);
        QCOMPARE(LookMismatch(PaintedMap(Form()), Form().Data, lostAfter ? LostLook : PlainLook), QString());
    }

    void followsAnImport() {
        PressCtrlO();
        QCOMPARE(LookMismatch(PaintedMap(Form()), Form().Data, PlainLook), QString());
        LoadOverflowingPicture();
        QCOMPARE(LookMismatch(PaintedMap(Form()), Form().Data, LostLook), QString());
    }

    // Switched on after loads that happened while it was off, it shows the workspace of now.
    void showsTheCurrentWorkspaceWhenSwitchedOn() {
        LoadOverflowingPicture();
        PressCtrlO();
        PressCtrlO();
        const std::string path = Folder->Path("vram.bin");
        Form().Data.WriteVRAMFile(path);
        RunCommand(Form(), "Btn_LoadVRAM", path);
        PressCtrlO();
        QCOMPARE(LookMismatch(PaintedMap(Form()), Form().Data, PlainLook), QString());
    }
};

TARNWICK_TEST_MAIN(TestOverflowOverlay)
#include "overlay_test.moc"
