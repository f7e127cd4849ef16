// Files dropped on the main window: each through the same load as its button, several in the order
// picture, VRAM, tilemap, palette, anything else refused in a box that says what the window takes,
// and the dialogs' remembered folders and names left alone.

#include "AppTestMain.h"
#include "BmpBuilder.h"
#include "CommandHarness.h"
#include "DropHandler.h"
#include "Mode7Formats.h"
#include "TempDir.h"
#include "WindowFixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

namespace {

// Builds a 16 x 16 BMP with four colours, whose reds climb from shade in tens: shade 100 gives
// 100, 110, 120 and 130. Different shades therefore give different palettes over the same pixels.
// A shade above 225 would wrap in the cast to a byte.
std::vector<std::uint8_t> SmallPicture(std::uint8_t shade) {
    TBmpFile bmp;
    bmp.Width = 16;
    bmp.Height = 16;
    for (int n = 0; n < 4; ++n)
        bmp.Colors.push_back(
            BmpColor(static_cast<std::uint8_t>(shade + n * 10), 20, static_cast<std::uint8_t>(n * 60)));
    bmp.ColorCount = 4;
    // Each run of 8 pixels holds one index, so the left and right cells of a row differ. Row 0 is
    // index 0 then 1, row 1 is 2 then 3. The n / 64 term shifts the indices by one every four
    // rows: row 4 starts at (8 + 1) % 4 = 1.
    for (int n = 0; n < 256; ++n)
        bmp.Pixels.push_back(static_cast<std::uint8_t>((n / 8 + n / 64) % 4));
    return BuildBmp(bmp);
}

// Fills a data file with repeatable bytes, so that a test can compute the expected value again
// instead of storing it. Since 256 * 31 is a multiple of 256, the first term alone would repeat
// every 256 bytes; n / 256 moves each such page on by one. Seeds 1 and 2 differ by 7 at every
// position.
std::vector<std::uint8_t> Pattern(std::size_t size, int seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t n = 0; n < size; ++n)
        bytes[n] = static_cast<std::uint8_t>((n * 31 + static_cast<std::size_t>(seed) * 7 + n / 256) & 0xFF);
    return bytes;
}

} // namespace

// Each test starts from a new window and an empty folder, drops real files through Qt's own
// events, and then reads the form's data, its label and the recorded boxes.
class TestDrop : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempDir> Folder;
    // Form() dereferences this, so it can be used only between init and cleanup.
    std::unique_ptr<TWindowFixture> Window;

    TForm_Main& Form() { return *Window->Form; }
    QString Write(const char* name, const std::vector<std::uint8_t>& bytes) {
        return QString::fromStdString(Folder->Write(name, bytes));
    }
    // Drags the files over the window and drops them, as the window system delivers it.
    bool Drop(const QStringList& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        // The events keep only a pointer to mime, so it has to outlive both of them. sendEvent
        // returns after the window has handled the event, which makes a local object enough.
        mime.setUrls(urls);
        const QPoint at(100, 100);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Form(), &enter);
        // A drag that is not accepted gets no drop. True means only that the window took the drag:
        // a file may still be refused at the drop, which tests have to check through the boxes.
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Form(), &drop);
        return true;
    }

  private slots:
    // Qt Test runs this before each test function and again before each row of a data table, so no
    // row sees what an earlier one loaded.
    void init() {
        Folder = std::make_unique<TTempDir>();
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
    }
    // Runs even when a failed check has left the test early. The window goes first, while the
    // files it was given still exist.
    void cleanup() {
        Window.reset();
        Folder.reset();
    }

    void classifiesByExtensionAndExactSize_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        // The kind is kept as an int, a type that the table can store and QCOMPARE can print.
        QTest::addColumn<int>("kind");
        QTest::newRow("bmp") << "map.bmp" << qint64(1234) << int(TDropKind::Picture);
        QTest::newRow("BMP in capitals") << "MAP.BMP" << qint64(20) << int(TDropKind::Picture);
        // The size is exactly that of a VRAM file, yet the picture extension decides.
        QTest::newRow("png") << "art.png" << qint64(65536) << int(TDropKind::OtherPicture);
        QTest::newRow("vram by name") << "level.vram" << qint64(65536) << int(TDropKind::VRAM);
        QTest::newRow("vram by size") << "vram.bin" << qint64(65536) << int(TDropKind::VRAM);
        QTest::newRow("tilemap by name") << "level.tilemap" << qint64(16384) << int(TDropKind::Tilemap);
        QTest::newRow("map by name") << "level.map" << qint64(16384) << int(TDropKind::Tilemap);
        QTest::newRow("tilemap by size") << "x.dat" << qint64(16384) << int(TDropKind::Tilemap);
        QTest::newRow("palette by name") << "colours.pal" << qint64(512) << int(TDropKind::Palette);
        QTest::newRow("palette by size, no extension") << "palette" << qint64(512) << int(TDropKind::Palette);
        // A data extension with the wrong size is refused, not classified again by size: 512 bytes
        // would be a palette under a neutral name.
        QTest::newRow("vram name, palette size") << "short.vram" << qint64(512) << int(TDropKind::Refused);
        QTest::newRow("pal name, one byte more") << "long.pal" << qint64(513) << int(TDropKind::Refused);
        QTest::newRow("no size of ours") << "notes.txt" << qint64(100) << int(TDropKind::Refused);
        QTest::newRow("empty") << "empty.bin" << qint64(0) << int(TDropKind::Refused);
    }
    void classifiesByExtensionAndExactSize() {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(int, kind);
        // Only the name and the size go in, so the rows need no files on disk.
        QCOMPARE(int(ClassifyDrop(name, size)), kind);
    }

    // Dropped last to first; applied picture, VRAM, tilemap, palette, as the reference does.
    void severalFilesApplyInTheOrderPictureVramTilemapPalette() {
        // The third member is red, falling from 255 as the entry number climbs. Entry 3 holds 255
        // - 3 = 252, which five bits keep as 31 * 8 = 248; the last check reads that value, while
        // the picture's own red there is 100 + 3 * 10 = 130.
        TMode7Data paletteSource;
        for (int n = 0; n < 256; ++n)
            paletteSource.Palette[static_cast<std::size_t>(n)] = {static_cast<std::uint8_t>(n), 0,
                                                                  static_cast<std::uint8_t>(255 - n), 0};
        const QString palette = Write("colours.pal", EncodePalette(paletteSource.Palette));
        const QString tilemap = Write("level.map", Pattern(16384, 1));
        // A neutral extension, so this file is recognised by its 65536 bytes alone.
        const QString vram = Write("tiles.bin", Pattern(65536, 2));
        const QString picture = Write("art.bmp", SmallPicture(100));

        // A second data object takes the same files by direct calls, in the order expected of the
        // drop. The order shows in the result, because the picture brings a palette that the
        // palette file must replace.
        TMode7Data expected;
        expected.Palette = TMode7Data::DefaultPalette();
        expected.PrepareBitmap(expected.MapPicture, TMode7Data::MapSide);
        QCOMPARE(int(expected.ImportPicture(picture.toStdString())), int(TLoadResult::Done));
        QCOMPARE(int(expected.ReadVRAMFile(vram.toStdString())), int(TLoadResult::Done));
        QCOMPARE(int(expected.ReadTilemapFile(tilemap.toStdString())), int(TLoadResult::Done));
        QCOMPARE(int(expected.ReadPaletteFile(palette.toStdString())), int(TLoadResult::Done));
        // Drawn after all four reads, so that the map picture compared below comes from the final
        // tiles and tilemap.
        expected.RenderTilemap();

        TBoxRecorder boxes;
        QVERIFY(Drop({palette, tilemap, vram, picture}));
        QCOMPARE(boxes.Boxes.size(), std::size_t(0));
        QVERIFY(Form().Data.Palette == expected.Palette);
        QVERIFY(Form().Data.Tilemap == expected.Tilemap);
        QVERIFY(Form().Data.Tiles == expected.Tiles);
        QCOMPARE(Form().Data.TileCount, expected.TileCount);
        // One byte per pixel, a palette index, over the whole map of 1024 x 1024.
        QVERIFY(std::equal(expected.MapPicture.Data(), expected.MapPicture.Data() + 1024 * 1024,
                           Form().Data.MapPicture.Data()));
        // The tile count is the picture's, as after the "picture" button.
        QCOMPARE(Window->Find<QLabel>("SimpleText")->text(),
                 QStringLiteral(" tiles: %1").arg(expected.TileCount));
        // The palette came last: the picture's own colours are gone (red 252 kept to 5 bits).
        QCOMPARE(Form().Data.Palette[3].Red, std::uint8_t(248));
    }

    void dropsLeaveTheDialogsAlone() {
        const TFileDialogState picture = Form().Dlg_LoadPicture;
        const TFileDialogState palette = Form().Dlg_LoadPalette;
        TMode7Data source;
        QVERIFY(Drop({Write("art.bmp", SmallPicture(50)), Write("p.pal", EncodePalette(source.Palette))}));
        QCOMPARE(Form().Dlg_LoadPicture.FileName, picture.FileName);
        QCOMPARE(Form().Dlg_LoadPicture.InitialDir, picture.InitialDir);
        QCOMPARE(Form().Dlg_LoadPalette.FileName, palette.FileName);
        QCOMPARE(Form().Dlg_LoadPalette.InitialDir, palette.InitialDir);
        // Shows that the picture really was loaded; otherwise unchanged dialogs would prove
        // nothing.
        QVERIFY(Form().Data.TileCount > 0);
    }

    void refusalsSayWhatTheWindowTakes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("boxSays");
        QTest::newRow("text file") << "notes.txt" << QByteArray(100, 'x') << "The window takes these files";
        QTest::newRow("palette name, VRAM size")
            << "big.pal" << QByteArray(65536, 0) << "The window takes these files";
    }
    void refusalsSayWhatTheWindowTakes() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, boxSays);
        const QString path =
            Write(name.toUtf8().constData(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        const TPalette palette = Form().Data.Palette;
        const auto tilemap = Form().Data.Tilemap;
        TBoxRecorder boxes;
        // The drag is accepted even for these files, since it carries file URLs. The refusal comes
        // at the drop, as a box.
        QVERIFY(Drop({path}));
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QVERIFY2(boxes.Boxes[0].Text.contains(boxSays), qPrintable(boxes.Boxes[0].Text));
        if (boxSays.startsWith(QLatin1String("The window"))) QVERIFY(boxes.Boxes[0].Text.contains(name));
        QVERIFY(Form().Data.Palette == palette);
        QVERIFY(Form().Data.Tilemap == tilemap);
        // A load would have written a tile count here, even a count of 0.
        QVERIFY(Window->Find<QLabel>("SimpleText")->text().isEmpty());
    }

    // A picture the import does not take whole is fitted; with a data file beside it, it is not,
    // since the fit would replace what that file loaded.
    void otherPicturesAreFittedWhenDroppedAlone() {
        TBmpFile deep;
        deep.Width = 2;
        deep.Height = 2;
        deep.BitsPerPixel = 24;
        // Two pixels of 3 bytes make 6, padded to 8 per row, so two rows take 16 bytes. Every
        // channel is 128.
        deep.PixelData = std::vector<std::uint8_t>(16, 0x80);
        const QString picture = Write("deep.bmp", BuildBmp(deep));
        const QString palette = Write("colours.pal", std::vector<std::uint8_t>(512, 0));
        {
            // The inner scope ends this recorder before the second drop, which counts its boxes
            // from zero.
            TBoxRecorder boxes;
            const TPalette before = Form().Data.Palette;
            QVERIFY(Drop({picture, palette}));
            QCOMPARE(boxes.Boxes.size(), std::size_t(1));
            QVERIFY2(boxes.Boxes[0].Text.contains(QLatin1String("Not fitted: deep.bmp")),
                     qPrintable(boxes.Boxes[0].Text));
            QVERIFY(!Form().IsFitting());
            QVERIFY(Form().Data.Palette != before); // the palette file was loaded all the same
        }
        TBoxRecorder boxes;
        QVERIFY(Drop({picture}));
        // Fitting goes on after the drop has returned, so the test keeps the event loop running
        // until it ends, for at most a minute. Checking for boxes only afterwards also covers
        // those raised during the fit.
        QTRY_VERIFY_WITH_TIMEOUT(!Form().IsFitting(), 60000);
        QVERIFY(boxes.Boxes.empty());
        // Grey 128 in the nearest console colour, 16 * 8 + 16 / 4.
        const TColorEntry shown = Form().Data.Palette[Form().Data.MapPicture.Row(0)[0]];
        QCOMPARE(int(shown.Red), 132);
        QCOMPARE(int(shown.Green), 132);
        QCOMPARE(int(shown.Blue), 132);
    }

    // A broken BMP gives the box that the "picture" button gives for it, and changes nothing.
    void brokenPictureGivesTheButtonsOwnBox() {
        std::vector<std::uint8_t> cut = SmallPicture(10);
        // Twenty bytes end inside the BMP's info header, which follows a file header of 14. The
        // extension still sends the file to the picture load, which then has to report it.
        cut.resize(20);
        const std::string path = Folder->Write("cut.bmp", cut);
        TBoxRecorder byButton;
        {
            // The choice must be set up before the click, because the button's handler opens its
            // dialog while mouseClick is still running.
            TDialogScript dialogs;
            dialogs.Choose(path);
            QTest::mouseClick(Window->Find<QPushButton>("Btn_LoadPicture"), Qt::LeftButton);
        }
        QCOMPARE(byButton.Boxes.size(), std::size_t(1));
        TBoxRecorder byDrop;
        QVERIFY(Drop({QString::fromStdString(path)}));
        QCOMPARE(byDrop.Boxes.size(), std::size_t(1));
        // Compared with the button's box rather than with fixed wording, so the text can change as
        // long as both ways agree.
        QCOMPARE(byDrop.Boxes[0].Text, byButton.Boxes[0].Text);
        QCOMPARE(byDrop.Boxes[0].Caption, byButton.Boxes[0].Caption);
        QVERIFY(Window->Find<QLabel>("SimpleText")->text().isEmpty());
    }

    // A refused file among good ones: the good ones load, one box names the refused one.
    void goodFilesLoadBesideARefusedOne() {
        const QString tilemap = Write("level.tilemap", Pattern(16384, 5));
        const QString junk = Write("readme.md", std::vector<std::uint8_t>(10, 'a'));
        TBoxRecorder boxes;
        // The refused file comes first in the list, so the test also shows that a refusal does not
        // stop the files after it.
        QVERIFY(Drop({junk, tilemap}));
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QVERIFY(boxes.Boxes[0].Text.contains(QStringLiteral("readme.md")));
        // Byte 1 is 31 + 5 * 7 = 66.
        QCOMPARE(Form().Data.Tilemap[1], Pattern(16384, 5)[1]);
        QCOMPARE(Window->Find<QLabel>("SimpleText")->text(), QStringLiteral(" tiles: 0"));
    }

    void dragsWithoutFilesAreNotTaken() {
        QMimeData text;
        // The text looks like a picture's name but is no URL. Drop() attaches URLs to its drag, so
        // the enter event is built by hand here.
        text.setText(QStringLiteral("map.bmp"));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Form(), &enter);
        QVERIFY(!enter.isAccepted());
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
TARNWICK_TEST_MAIN(TestDrop)
#include "drop_test.moc"
