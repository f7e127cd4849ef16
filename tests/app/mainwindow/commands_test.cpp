// The seven load and save commands driven through their buttons, with the file dialogs answered
// by a script: what each command changes, what it shows, and what it leaves alone.

#include "AppTestMain.h"
#include "BmpBuilder.h"
#include "CommandHarness.h"
#include "ImageControl.h"
#include "TempDir.h"
#include "WindowFixture.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>
#include <cstring>

namespace {

QString StatusTextOf(const TForm_Main& form) {
    auto* label = form.StatusBar->findChild<QLabel*>(QStringLiteral("SimpleText"));
    return label ? label->text() : QStringLiteral("(no simple text)");
}

// The first part of the workspace in which two differ, or empty. The map picture's colour table
// is left out: the views, not the workspace operations, keep it.
QString WorkspaceDifference(const TMode7Data& a, const TMode7Data& b) {
    if (a.TileCount != b.TileCount)
        return QStringLiteral("TileCount %1 != %2").arg(a.TileCount).arg(b.TileCount);
    if (a.Palette != b.Palette) return QStringLiteral("Palette");
    if (a.Tilemap != b.Tilemap) return QStringLiteral("Tilemap");
    if (a.Tiles != b.Tiles) return QStringLiteral("Tiles");
    if (a.MapPicture.ByteCount() != b.MapPicture.ByteCount() ||
        std::memcmp(a.MapPicture.Data(), b.MapPicture.Data(), a.MapPicture.ByteCount()) != 0)
        return QStringLiteral("MapPicture pixels");
    return {};
}

QRgb ColorOf(const TColorEntry& entry) {
    return qRgb(entry.Red, entry.Green, entry.Blue);
}

// The first thumbnail pixel that does not show its tile's pixel in the workspace palette, or empty.
QString ThumbnailDifference(const TForm_Main& form) {
    if (form.ImageList_Tiles.size() != TMode7Data::TileSlots) return QStringLiteral("image count");
    for (int k = 0; k < TMode7Data::TileSlots; ++k) {
        const QImage image = form.ImageList_Tiles[static_cast<std::size_t>(k)].toImage();
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const std::uint8_t index =
                    form.Data.Tiles[static_cast<std::size_t>(k * 64 + (y / 4) * 8 + x / 4)];
                if (image.pixel(x, y) != ColorOf(form.Data.Palette[index]))
                    return QStringLiteral("thumbnail %1 at %2,%3").arg(k).arg(x).arg(y);
            }
    }
    return {};
}

std::vector<qint64> ThumbnailKeys(const TForm_Main& form) {
    std::vector<qint64> keys;
    for (const QPixmap& pixmap : form.ImageList_Tiles)
        keys.push_back(pixmap.cacheKey());
    return keys;
}

std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed + i / 251);
    return bytes;
}

// A 16 x 16 picture of 8 bits per pixel: three different cells and one that repeats the first.
std::vector<std::uint8_t> SmallPicture() {
    TBmpFile bmp;
    bmp.Width = 16;
    bmp.Height = 16;
    bmp.Colors = {BmpColor(10, 20, 30), BmpColor(200, 100, 50), BmpColor(0, 255, 0), BmpColor(255, 255, 255)};
    bmp.ColorCount = 4;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool right = x >= 8, lower = y >= 8;
            std::uint8_t index = 0;
            if (right && !lower) index = 1;
            if (!right && lower) index = static_cast<std::uint8_t>(2 + (x + y) % 2);
            bmp.Pixels.push_back(index);
        }
    return BuildBmp(bmp);
}

std::vector<std::uint8_t> PictureOfDepth(std::uint16_t bitsPerPixel) {
    TBmpFile bmp;
    bmp.Width = 8;
    bmp.Height = 8;
    bmp.BitsPerPixel = bitsPerPixel;
    bmp.PixelData = std::vector<std::uint8_t>(BmpRowStride(8, bitsPerPixel) * 8, 0x5A);
    return BuildBmp(bmp);
}

std::vector<std::uint8_t> Text(const char* text) {
    return {text, text + std::strlen(text)};
}

TFileDialogState TForm_Main::*DialogOf(const QString& button) {
    if (button == "Btn_LoadPicture") return &TForm_Main::Dlg_LoadPicture;
    if (button == "Btn_LoadVRAM") return &TForm_Main::Dlg_LoadVRAM;
    if (button == "Btn_LoadTilemap") return &TForm_Main::Dlg_LoadTilemap;
    if (button == "Btn_LoadPalette") return &TForm_Main::Dlg_LoadPalette;
    if (button == "Btn_SaveVRAM") return &TForm_Main::Dlg_SaveVRAM;
    if (button == "Btn_SaveTilemap") return &TForm_Main::Dlg_SaveTilemap;
    return &TForm_Main::Dlg_SavePalette;
}

} // namespace

class TestCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TTempDir> Folder;

    TForm_Main& Form() { return *Window->Form; }

    void Click(const QString& button) {
        auto* target = Form().findChild<QPushButton*>(button);
        QVERIFY2(target, qPrintable(button));
        QTest::mouseClick(target, Qt::LeftButton);
    }

    // Runs a command on a file that the dialog confirms.
    void RunOn(const QString& button, const std::string& path, int filterIndex = 1) {
        TDialogScript dialogs;
        dialogs.Choose(path, filterIndex);
        Click(button);
        QCOMPARE(dialogs.Seen.size(), std::size_t(1));
    }

    // The dialog of a command as it opens next time (the command is cancelled).
    TFileDialogState NextOpening(const QString& button) {
        TDialogScript dialogs;
        Click(button);
        return dialogs.Seen.empty() ? TFileDialogState{} : dialogs.Seen.front();
    }

  private slots:
    void init() {
        Folder = std::make_unique<TTempDir>();
        qputenv("HOME", QByteArray::fromStdString(Folder->Root()));
        LastFileName.clear();
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
    }

    void cleanup() {
        Window.reset();
        Folder.reset();
    }

    void cancelChangesNothing_data() {
        QTest::addColumn<QString>("button");
        for (const char* button : {"Btn_LoadPicture", "Btn_LoadVRAM", "Btn_LoadTilemap", "Btn_LoadPalette",
                                   "Btn_SaveVRAM", "Btn_SaveTilemap", "Btn_SavePalette"})
            QTest::newRow(button) << QString(button);
    }

    void cancelChangesNothing() {
        QFETCH(QString, button);
        // A workspace that is not the initial one, so that any reset would show.
        Folder->Write("map.bmp", SmallPicture());
        RunOn("Btn_LoadPicture", Folder->Path("map.bmp"));
        LastFileName = "/earlier/choice.bmp";
        const TMode7Data before = Form().Data;
        const QString status = StatusTextOf(Form());
        const std::vector<qint64> thumbnails = ThumbnailKeys(Form());
        const TFileDialogState dialog = Form().*DialogOf(button);
        const std::vector<std::string> files = Folder->Names();

        TBoxRecorder boxes;
        TDialogScript dialogs;
        dialogs.Cancel();
        Click(button);

        QCOMPARE(dialogs.Seen.size(), std::size_t(1));
        QCOMPARE(dialogs.Seen[0].Name, dialog.Name);
        QCOMPARE(WorkspaceDifference(Form().Data, before), QString());
        QCOMPARE(StatusTextOf(Form()), status);
        QVERIFY(ThumbnailKeys(Form()) == thumbnails);
        QCOMPARE(LastFileName, std::string("/earlier/choice.bmp"));
        QCOMPARE((Form().*DialogOf(button)).FileName, dialog.FileName);
        QCOMPARE((Form().*DialogOf(button)).FilterIndex, dialog.FilterIndex);
        QVERIFY(Folder->Names() == files);
        QVERIFY(boxes.Boxes.empty());
    }

    // Each data file at its size, one byte short and one byte over.
    void dataFileSizes_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("loads");
        const struct {
            const char* Button;
            int Size;
        } kinds[] = {{"Btn_LoadVRAM", 65536}, {"Btn_LoadTilemap", 16384}, {"Btn_LoadPalette", 512}};
        for (const auto& kind : kinds) {
            QTest::addRow("%s exact", kind.Button) << QString(kind.Button) << kind.Size << true;
            QTest::addRow("%s one short", kind.Button) << QString(kind.Button) << kind.Size - 1 << false;
            QTest::addRow("%s one over", kind.Button) << QString(kind.Button) << kind.Size + 1 << true;
        }
        QTest::newRow("empty VRAM file") << "Btn_LoadVRAM" << 0 << false;
    }

    void dataFileSizes() {
        QFETCH(QString, button);
        QFETCH(int, size);
        QFETCH(bool, loads);
        const std::string path = Folder->Write("data.bin", Pattern(std::size_t(size), 3));

        TMode7Data expected = Form().Data;
        if (loads) {
            if (button == "Btn_LoadVRAM") {
                QCOMPARE(expected.ReadVRAMFile(path), TLoadResult::Done);
                expected.RenderTilemap();
            } else if (button == "Btn_LoadTilemap") {
                QCOMPARE(expected.ReadTilemapFile(path), TLoadResult::Done);
                expected.RenderTilemap();
            } else {
                QCOMPARE(expected.ReadPaletteFile(path), TLoadResult::Done);
            }
        }
        const std::vector<qint64> thumbnails = ThumbnailKeys(Form());

        TBoxRecorder boxes;
        RunOn(button, path);

        QCOMPARE(WorkspaceDifference(Form().Data, expected), QString());
        QCOMPARE(QString::fromStdString(LastFileName), QString::fromStdString(path));
        if (loads) {
            QVERIFY(boxes.Boxes.empty());
            // Loads other than the picture import keep the tile count of the last import.
            QCOMPARE(StatusTextOf(Form()), QString(" tiles: 0"));
            QCOMPARE(Form().Image_Tilemap->Image().colorTable(), ToColorTable(Form().Data.Palette));
            QCOMPARE(Form().Image_Palette->Image().colorTable(), ToColorTable(Form().Data.Palette));
            if (button == "Btn_LoadTilemap")
                QVERIFY(ThumbnailKeys(Form()) == thumbnails);
            else
                QCOMPARE(ThumbnailDifference(Form()), QString());
        } else {
            QCOMPARE(boxes.Boxes.size(), std::size_t(1));
            QVERIFY(!boxes.Boxes[0].FromApplication);
            QCOMPARE(boxes.Boxes[0].Kind, TMsgDlgType::Error);
            QCOMPARE(boxes.Boxes[0].Caption, QString("Error"));
            QCOMPARE(boxes.Boxes[0].Text, QString("file too small"));
            QCOMPARE(boxes.Boxes[0].Buttons, MsgDlgButton::OK);
            QCOMPARE(StatusTextOf(Form()), QString());
            QVERIFY(ThumbnailKeys(Form()) == thumbnails);
        }
        // Chosen is remembered, refused or not.
        const TFileDialogState reopened = NextOpening(button);
        QCOMPARE(reopened.InitialDir, Folder->Root());
        QCOMPARE(reopened.FileName, std::string("data.bin"));
    }

    // Pictures the import cannot take: refused in the Error box, or failing into the application's box.
    void pictureNotTaken_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("fromApplication");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        const QString depth = "color depth must be 1, 4 or 8 bits per pixel";
        const auto bytes = [](const std::vector<std::uint8_t>& v) {
            return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
        };
        QTest::newRow("16 bits") << bytes(PictureOfDepth(16)) << false << "Error" << depth;
        QTest::newRow("24 bits") << bytes(PictureOfDepth(24)) << false << "Error" << depth;
        QTest::newRow("32 bits") << bytes(PictureOfDepth(32)) << false << "Error" << depth;
        QTest::newRow("text file") << bytes(Text("This is a text file, not a picture.\n")) << true
                                   << "tarnwick v1.0"
                                   << "Bitmap image is not valid.";
    }

    void pictureNotTaken() {
        QFETCH(QByteArray, file);
        QFETCH(bool, fromApplication);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        const std::string path = Folder->Write("picture.bmp", {file.begin(), file.end()});
        const TMode7Data before = Form().Data;
        const std::vector<qint64> thumbnails = ThumbnailKeys(Form());

        TBoxRecorder boxes;
        RunOn("Btn_LoadPicture", path);

        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QCOMPARE(boxes.Boxes[0].FromApplication, fromApplication);
        QCOMPARE(boxes.Boxes[0].Caption, caption);
        QCOMPARE(boxes.Boxes[0].Text, text);
        QCOMPARE(WorkspaceDifference(Form().Data, before), QString());
        QCOMPARE(StatusTextOf(Form()), QString());
        QVERIFY(ThumbnailKeys(Form()) == thumbnails);
        const TFileDialogState reopened = NextOpening("Btn_LoadPicture");
        QCOMPARE(reopened.InitialDir, Folder->Root());
        QCOMPARE(reopened.FileName, std::string("picture.bmp"));
    }

    void fileThatCannotBeOpened() {
        const std::string path = Folder->Path("gone.bin");
        const TMode7Data before = Form().Data;
        TBoxRecorder boxes;
        RunOn("Btn_LoadVRAM", path);

        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QVERIFY(boxes.Boxes[0].FromApplication);
        QCOMPARE(boxes.Boxes[0].Caption, QString("tarnwick v1.0"));
        QCOMPARE(
            boxes.Boxes[0].Text,
            QString("Cannot open file \"%1\". No such file or directory.").arg(QString::fromStdString(path)));
        QCOMPARE(WorkspaceDifference(Form().Data, before), QString());
        QCOMPARE(NextOpening("Btn_LoadVRAM").FileName, std::string("gone.bin"));

        // The window goes on: the next command works.
        Folder->Write("vram.bin", Pattern(65536, 1));
        RunOn("Btn_LoadVRAM", Folder->Path("vram.bin"));
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QVERIFY(WorkspaceDifference(Form().Data, before) != QString());
    }

    void pictureImport() {
        const std::string path = Folder->Write("map.bmp", SmallPicture());
        TMode7Data expected;
        QCOMPARE(expected.ImportPicture(path), TLoadResult::Done);
        QVERIFY(expected.TileCount > 1);

        TBoxRecorder boxes;
        RunOn("Btn_LoadPicture", path);

        QVERIFY(boxes.Boxes.empty());
        QCOMPARE(WorkspaceDifference(Form().Data, expected), QString());
        QCOMPARE(Form().Data.Palette[1], BmpColor(200, 100, 50));
        QCOMPARE(StatusTextOf(Form()), QString(" tiles: %1").arg(expected.TileCount));
        QCOMPARE(Form().Image_Tilemap->Image().colorTable(), ToColorTable(Form().Data.Palette));
        QCOMPARE(Form().Image_Palette->Image().colorTable(), ToColorTable(Form().Data.Palette));
        QCOMPARE(ThumbnailDifference(Form()), QString());
        QCOMPARE(Form().Dlg_LoadPicture.FileName, std::string("map.bmp"));
        QCOMPARE(Form().Dlg_LoadPicture.InitialDir, Folder->Root());
    }

    void paletteLoadRecoloursButKeepsStatus() {
        RunOn("Btn_LoadPicture", Folder->Write("map.bmp", SmallPicture()));
        const QString status = StatusTextOf(Form());
        const TMode7Data before = Form().Data;
        const std::string palette = Folder->Write("palette.bin", Pattern(512, 9));

        RunOn("Btn_LoadPalette", palette);

        QVERIFY(Form().Data.Palette != before.Palette);
        QVERIFY(std::memcmp(Form().Data.MapPicture.Data(), before.MapPicture.Data(),
                            before.MapPicture.ByteCount()) == 0);
        QCOMPARE(Form().Image_Tilemap->Image().colorTable(), ToColorTable(Form().Data.Palette));
        QCOMPARE(Form().Image_Palette->Image().colorTable(), ToColorTable(Form().Data.Palette));
        QCOMPARE(ThumbnailDifference(Form()), QString());
        QCOMPARE(StatusTextOf(Form()), status);
    }

    void tilemapLoadRedrawsFromTilesAlreadyThere() {
        RunOn("Btn_LoadPicture", Folder->Write("map.bmp", SmallPicture()));
        const QString status = StatusTextOf(Form());
        const std::vector<qint64> thumbnails = ThumbnailKeys(Form());
        // Every cell shows tile 1 or 2 in turn: a map that the picture never had.
        std::vector<std::uint8_t> tilemap(16384);
        for (std::size_t i = 0; i < tilemap.size(); ++i)
            tilemap[i] = static_cast<std::uint8_t>(1 + i % 2);
        TMode7Data expected = Form().Data;
        std::copy(tilemap.begin(), tilemap.end(), expected.Tilemap.begin());
        expected.RenderTilemap();

        RunOn("Btn_LoadTilemap", Folder->Write("tilemap.bin", tilemap));

        QCOMPARE(WorkspaceDifference(Form().Data, expected), QString());
        // Pixel (8, 0) is in cell 1, which now shows tile 2.
        QCOMPARE(Form().Data.MapPicture.Row(0)[8], Form().Data.Tiles[2 * 64]);
        QVERIFY(ThumbnailKeys(Form()) == thumbnails);
        QCOMPARE(StatusTextOf(Form()), status);
    }

    void savingRightAfterStartWritesTheInitialWorkspace() {
        TBoxRecorder boxes;
        RunOn("Btn_SaveVRAM", Folder->Path("vram.bin"));
        RunOn("Btn_SaveTilemap", Folder->Path("tilemap.bin"));
        RunOn("Btn_SavePalette", Folder->Path("palette.bin"));
        QVERIFY(boxes.Boxes.empty());

        const TMode7Data initial;
        initial.WritePaletteFile(Folder->Path("expected-palette.bin"));
        QVERIFY(Folder->Read("vram.bin") == std::vector<std::uint8_t>(65536, 0));
        QVERIFY(Folder->Read("tilemap.bin") == std::vector<std::uint8_t>(16384, 0));
        QCOMPARE(Folder->Read("palette.bin").size(), std::size_t(512));
        QVERIFY(Folder->Read("palette.bin") == Folder->Read("expected-palette.bin"));
        // Entry 0 of the initial palette is pure blue (0, 0, 240): 30 in the 5-bit blue field.
        QCOMPARE(int(Folder->Read("palette.bin")[0] | Folder->Read("palette.bin")[1] << 8), 30 << 10);
    }

    void savedFilesAreWhatTheWorkspaceHolds() {
        RunOn("Btn_LoadPicture", Folder->Write("map.bmp", SmallPicture()));
        const TMode7Data data = Form().Data;
        RunOn("Btn_SaveVRAM", Folder->Path("out-vram.bin"));
        RunOn("Btn_SaveTilemap", Folder->Path("out-tilemap.bin"));
        RunOn("Btn_SavePalette", Folder->Path("out-palette.bin"));
        data.WriteVRAMFile(Folder->Path("vram.bin"));
        data.WriteTilemapFile(Folder->Path("tilemap.bin"));
        data.WritePaletteFile(Folder->Path("palette.bin"));
        for (const char* kind : {"vram.bin", "tilemap.bin", "palette.bin"})
            QVERIFY2(Folder->Read(std::string("out-") + kind) == Folder->Read(kind), kind);
        QCOMPARE(WorkspaceDifference(Form().Data, data), QString());
    }

    void saveThatCannotCreateItsFile() {
        Folder->Write("plain", Text("a file where a folder should be"));
        const std::string path = Folder->Path("plain/vram.bin");
        TBoxRecorder boxes;
        RunOn("Btn_SaveVRAM", path);

        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QVERIFY(boxes.Boxes[0].FromApplication);
        QCOMPARE(boxes.Boxes[0].Caption, QString("tarnwick v1.0"));
        QVERIFY2(boxes.Boxes[0].Text.startsWith(
                     QString("Cannot create file \"%1\". ").arg(QString::fromStdString(path))),
                 qPrintable(boxes.Boxes[0].Text));
        QVERIFY(boxes.Boxes[0].Text.endsWith('.'));
        QCOMPARE(Form().Dlg_SaveVRAM.InitialDir, Folder->Path("plain"));
        QCOMPARE(Form().Dlg_SaveVRAM.FileName, std::string("vram.bin"));
    }
};

TARNWICK_TEST_MAIN(TestCommands)
#include "commands_test.moc"
