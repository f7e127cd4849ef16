// Copy and paste of cells through the system clipboard: within one window's work the tile numbers,
// between two windows (or after a load) the pixels, which find or make the tiles and colours they
// need; and a picture that another program put on the clipboard. Results are checked in the bytes
// of the workspace and in what the pasted cells draw.

#include "AppTestMain.h"
#include "CellClip.h"
#include "Document.h"
#include "EditHistory.h"
#include "ImageControl.h"
#include "MapEditor.h"
#include "Mode7Formats.h"
#include "WindowFixture.h"

#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QtTest>

namespace {

constexpr int Cells = TMode7Data::MapCells;

// Tiles 1 to 6 distinct, with colours of their own in entries 1 to 40; tile 7 a copy of tile 2. The
// map in stripes of tiles 0 to 7.
void MakeSource(TMode7Data& data) {
    for (int e = 1; e <= 40; ++e)
        DecodeColor(static_cast<std::uint16_t>(e * 811 % 0x8000), data.Palette[static_cast<std::size_t>(e)]);
    for (int t = 1; t < 7; ++t)
        for (int p = 0; p < 64; ++p)
            data.Tiles[static_cast<std::size_t>(t * 64 + p)] =
                static_cast<std::uint8_t>(1 + (t * 7 + p) % 40);
    std::copy_n(data.Tiles.begin() + 2 * 64, 64, data.Tiles.begin() + 7 * 64);
    for (int cell = 0; cell < TMode7Data::CellCount; ++cell)
        data.Tilemap[static_cast<std::size_t>(cell)] =
            static_cast<std::uint8_t>((cell % Cells / 2 + cell / Cells) % 8);
    data.ApplyPalette(data.MapPicture);
    data.RenderTilemap();
}

std::uint16_t Word(int red, int green, int blue) {
    return static_cast<std::uint16_t>(red | green << 5 | blue << 10);
}

std::uint8_t TileAt(const TMode7Data& data, int column, int row) {
    return data.Tilemap[static_cast<std::size_t>(row * Cells + column)];
}

// Drives one window's map with the mouse and keys, at its present zoom and scroll.
class TDriver {
  public:
    explicit TDriver(TForm_Main& form) : Form(form) {}

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Form.Image_Tilemap, static_cast<Qt::Key>(key), modifiers);
    }
    void Send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint cell) {
        const TZoom zoom = Form.Zoom();
        const QPoint local(zoom.ToView(cell.x() * 8 + 4), zoom.ToView(cell.y() * 8 + 4));
        QMouseEvent event(type, QPointF(local), QPointF(Form.Image_Tilemap->mapToGlobal(local)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(Form.Image_Tilemap, &event);
    }
    void Drag(const QList<QPoint>& cells) {
        Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, cells.front());
        for (const QPoint& cell : cells.mid(1))
            Send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, cell);
        Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, cells.back());
    }
    void Select(QPoint from, QPoint to) {
        Key(Qt::Key_S);
        Drag({from, to});
    }
    TEditHistory const& History() { return Form.Editor()->History(); }
    QString UndoName() {
        const TEdit* step = History().NextUndo();
        return step ? QString::fromStdString(StepName(*step)) : QString();
    }

    TForm_Main& Form;
};

} // namespace

class TestPaste : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TForm_Main> Other;

    TForm_Main& Form() { return *Window->Form; }

  private slots:
    void init() {
        QApplication::clipboard()->clear();
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
        MakeSource(Form().Data);
        Form().RefreshViews(true);
        Other = std::make_unique<TForm_Main>();
        Other->show();
    }
    void cleanup() {
        Other.reset();
        Window.reset();
    }

    void copyPutsCellsAndTheirPictureOnTheClipboard() {
        TDriver source(Form());
        source.Select({10, 4}, {12, 5});
        source.Key(Qt::Key_C, Qt::ControlModifier);
        const QMimeData* data = QApplication::clipboard()->mimeData();
        QVERIFY(data);
        const QByteArray bytes = data->data(QString::fromLatin1(CellClipMimeType));
        const auto clip = DecodeCellClip({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                          static_cast<std::size_t>(bytes.size())});
        QVERIFY(clip);
        QCOMPARE(clip->Numbers, CopyCells(Form().Data, {10, 4, 12, 5}));
        // The picture shows each pixel in the colour the console shows.
        const QImage image = QApplication::clipboard()->image();
        QCOMPARE(image.size(), QSize(24, 16));
        const TPalette shown = ConsoleColors(Form().Data.Palette);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                const std::uint8_t index = Form().Data.MapPicture.Row(32 + y)[80 + x];
                const TColorEntry& colour = shown[index];
                QCOMPARE(image.pixel(x, y), qRgb(colour.Red, colour.Green, colour.Blue));
            }
    }

    void pasteIntoTheSameWorkLaysTheTileNumbers() {
        // Tile 7 is a copy of tile 2: pixels alone would give tile 2, the numbers keep 7.
        TDriver source(Form());
        QCOMPARE(TileAt(Form().Data, 14, 0), 7);
        source.Select({13, 0}, {14, 0});
        source.Key(Qt::Key_C, Qt::ControlModifier);
        source.Key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Form().Editor()->Tool(), TToolKind::Brush);
        QVERIFY(Form().Editor()->PixelStamp().Empty());
        const TMode7Data before = Form().Data;
        source.Drag({{50, 60}});
        QCOMPARE(TileAt(Form().Data, 50, 60), 6);
        QCOMPARE(TileAt(Form().Data, 51, 60), 7);
        QCOMPARE(Form().Data.Tiles, before.Tiles);
        QCOMPARE(source.UndoName(), QStringLiteral("Stamp 2 x 1 cells"));
    }

    void pasteIntoOtherWorkTakesThePixels() {
        TDriver source(Form());
        TDriver target(*Other);
        source.Select({9, 3}, {13, 6});
        source.Key(Qt::Key_C, Qt::ControlModifier);
        const TPixelBlock copied = CopyCellPixels(Form().Data, {9, 3, 13, 6});

        const TMode7Data before = Other->Data;
        target.Key(Qt::Key_B);
        target.Key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Other->Editor()->Tool(), TToolKind::Brush);
        QCOMPARE(Other->Editor()->PixelStamp(), copied);
        target.Drag({{30, 40}});
        // The cells draw the copied pixels exactly, in the other window's palette.
        QCOMPARE(CopyCellPixels(Other->Data, {30, 40, 34, 43}), copied);
        QCOMPARE(target.History().Count(), 1);
        // The block shows tiles 0 to 4 and 7 (a copy of 2); the fresh work holds tile 0 already.
        const QString name = target.UndoName();
        QVERIFY2(name.startsWith(QStringLiteral("Paste 5 x 4 cells, 4 new tiles, ")), qPrintable(name));
        QVERIFY2(Other->StatusNote().startsWith(QStringLiteral("Pasted 5 x 4 cells: 4 new tiles")),
                 qPrintable(Other->StatusNote()));
        // Laid again, it finds the tiles it made.
        const auto tiles = Other->Data.Tiles;
        target.Drag({{0, 0}});
        QCOMPARE(Other->Data.Tiles, tiles);
        QCOMPARE(target.UndoName(), QStringLiteral("Paste 5 x 4 cells"));
        QCOMPARE(CopyCellPixels(Other->Data, {0, 0, 4, 3}), copied);
        // Both undone, the work is as it was, byte for byte.
        QApplication::setActiveWindow(Other.get());
        QVERIFY(QTest::qWaitForWindowActive(Other.get()));
        target.Key(Qt::Key_Z, Qt::ControlModifier);
        target.Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Other->Data.Tilemap, before.Tilemap);
        QCOMPARE(Other->Data.Tiles, before.Tiles);
        QCOMPARE(Other->Data.Palette, before.Palette);
        QVERIFY(std::equal(before.MapPicture.Data(), before.MapPicture.Data() + before.MapPicture.ByteCount(),
                           Other->Data.MapPicture.Data()));
        // The source window still lays its own numbers.
        source.Key(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(Form().Editor()->PixelStamp().Empty());
    }

    void aLoadMakesTheCopyOtherWork() {
        TDriver source(Form());
        source.Select({13, 0}, {14, 0});
        source.Key(Qt::Key_C, Qt::ControlModifier);
        // Tile 7 changes and a load follows: the copied numbers would draw something else.
        Form().Data.Tiles[7 * 64] ^= 1;
        Form().Document().Replaced(TDocument::TPart::VRAM);
        source.Key(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(!Form().Editor()->PixelStamp().Empty());
        source.Drag({{40, 40}});
        QCOMPARE(TileAt(Form().Data, 40, 40), 6);
        // The old tile 7 was a copy of tile 2, which still holds its pixels.
        QCOMPARE(TileAt(Form().Data, 41, 40), 2);
    }

    void whatDidNotFitIsSaid() {
        // The other work has every slot in use and every entry too, none of them the copied colours.
        TMode7Data& data = Other->Data;
        for (int t = 0; t < 256; ++t)
            std::fill_n(data.Tiles.begin() + t * 64, 64, static_cast<std::uint8_t>(t));
        for (int cell = 0; cell < TMode7Data::CellCount; ++cell)
            data.Tilemap[static_cast<std::size_t>(cell)] = static_cast<std::uint8_t>(cell % 256);
        data.RenderTilemap();
        Other->RefreshViews(true);
        TDriver source(Form());
        source.Select({2, 0}, {3, 0});
        source.Key(Qt::Key_C, Qt::ControlModifier);
        TDriver target(*Other);
        target.Key(Qt::Key_B);
        target.Key(Qt::Key_V, Qt::ControlModifier);
        target.Drag({{5, 5}});
        QVERIFY2(Other->StatusNote().contains(
                     QStringLiteral("2 cells found no free slot and took the nearest tile")),
                 qPrintable(Other->StatusNote()));
        QVERIFY2(Other->StatusNote().contains(QStringLiteral("colours took the nearest palette entry")),
                 qPrintable(Other->StatusNote()));
        QCOMPARE(target.UndoName(), QStringLiteral("Paste 2 x 1 cells"));
    }

    void aPictureFromAnotherProgramPastes() {
        // 12 x 8 pixels: a cell and a half, the rest filled out with black.
        QImage picture(12, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
                picture.setPixel(x, y, qRgb(x * 20, y * 30, 200));
        QApplication::clipboard()->setImage(picture);
        TDriver target(*Other);
        target.Key(Qt::Key_B);
        target.Key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Other->Editor()->PixelStamp().Columns, 2);
        target.Drag({{7, 9}});
        const TPixelBlock laid = CopyCellPixels(Other->Data, {7, 9, 8, 9});
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                TColorEntry colour{};
                if (x < 12)
                    colour = {200, static_cast<std::uint8_t>(y * 30), static_cast<std::uint8_t>(x * 20), 0};
                QCOMPARE(laid.At(x, y), EncodeColor(colour));
            }
        // Choosing a tile makes it the brush again.
        Other->LV_Tiles->setCurrentRow(3);
        QVERIFY(Other->Editor()->PixelStamp().Empty());
    }

    void aPictureLargerThanTheMapPastesItsTopLeft() {
        QImage picture(1030, 20, QImage::Format_ARGB32);
        picture.fill(qRgba(255, 255, 255, 255));
        picture.setPixel(1023, 0, qRgba(0, 0, 255, 255));
        picture.setPixel(1024, 0, qRgba(255, 0, 0, 255));
        // Half transparent: as it shows over black.
        picture.setPixel(0, 0, qRgba(255, 255, 255, 128));
        QApplication::clipboard()->setImage(picture);
        TDriver target(*Other);
        target.Key(Qt::Key_B);
        target.Key(Qt::Key_V, Qt::ControlModifier);
        const TPixelBlock& stamp = Other->Editor()->PixelStamp();
        QCOMPARE(stamp.Columns, 128);
        QCOMPARE(stamp.Rows, 3);
        QCOMPARE(stamp.At(1023, 0), Word(0, 0, 31));
        QCOMPARE(stamp.At(0, 0), Word(16, 16, 16));
        QCOMPARE(stamp.At(5, 23), std::uint16_t{0});
        QCOMPARE(
            Other->StatusNote(),
            QStringLiteral("The picture is larger than the map: its top-left 1024 x 1024 pixels are pasted"));
    }
};

TARNWICK_TEST_MAIN(TestPaste)
#include "paste_test.moc"
