// Opening what the window is given: a file as a start parameter opens it, a palette PNG is taken
// exactly as the converter takes it (by parameter, button and drop), the File menu's list of
// recent files, and the watched picture loaded again when it changes on disk.

#include "AppTestMain.h"
#include "BmpBuilder.h"
#include "CommandHarness.h"
#include "PngBuilder.h"
#include "PngReader.h"
#include "TempDir.h"
#include "WindowFiles.h"
#include "WindowFixture.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A 16 x 8 palette PNG whose indices count down from 200, with colours of its own.
std::vector<std::uint8_t> PalettePng() {
    // Colour type 3 is a PNG with a palette. The indices run from 200 down to 194 and start again
    // every 7 pixels: pixel 10 has index 197, which is the colour (197, 58, 99). With only high
    // indices in use, a load that renumbered the colours would not match.
    TPngFile png;
    png.Width = 16;
    png.Height = 8;
    png.ColorType = 3;
    png.BitDepth = 8;
    for (int i = 0; i < 256; ++i)
        png.Palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 99});
    for (int i = 0; i < 16 * 8; ++i)
        png.Samples.push_back(static_cast<std::uint16_t>(200 - i % 7));
    return BuildPng(png);
}

// Three samples to a pixel and no palette. The red runs from 0 to 252 in steps of 4, which gives
// 64 different colours, and the window has to fit this file rather than take it as it is.
std::vector<std::uint8_t> RgbPng() {
    TPngFile png;
    png.Width = 8;
    png.Height = 8;
    for (int i = 0; i < 64; ++i)
        png.Samples.insert(png.Samples.end(), {static_cast<std::uint16_t>(i * 4), 30, 200});
    return BuildPng(png);
}

// The workspace the converter makes of a palette PNG.
TMode7Data ConvertedPng(const std::vector<std::uint8_t>& bytes) {
    // Built straight from the reader and the import without a window, so it can be compared with
    // what the window made of the same bytes. It throws because a test macro cannot leave a
    // function that returns a value.
    TMode7Data data;
    TIndexedPng png;
    if (!ReadIndexedPng(bytes, png)) throw std::runtime_error("not a palette PNG");
    data.ImportPalettePicture(png);
    return data;
}

} // namespace

// Files are opened by parameter, button, drop, recent entry or reload, and most checks then read
// the title, the status note, the recorded boxes and the workspace. Only a fit goes on after the
// open has returned, so only fits are waited for.
class TestOpen : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TTempDir> Folder;

    TForm_Main& Form() { return *Window->Form; }

    void WaitForFit() {
        // The wait keeps the event loop running, which the window needs to learn that its fit has
        // ended.
        QTRY_VERIFY_WITH_TIMEOUT(!Form().IsFitting(), 60000);
        QCoreApplication::processEvents();
    }

    // The red of the workspace's colour 1, which tells the squares' pictures apart.
    std::uint8_t SquareShade() const { return Window->Form->Data.Palette[1].Red; }

  private slots:
    void init() {
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
        Folder = std::make_unique<TTempDir>();
    }
    // The window goes first, while the folder that holds its watched picture is still there.
    void cleanup() {
        Window.reset();
        Folder.reset();
    }

    void fileOpensByItsKind_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("BMP") << "track.bmp"
                             << "import";
        QTest::newRow("palette PNG") << "art.png"
                                     << "exact";
        // The bytes decide, not the extension: this one has the name of a BMP and the contents of
        // a PNG, and must be taken as the PNG it is.
        QTest::newRow("palette PNG named .bmp") << "art.bmp"
                                                << "exact";
        QTest::newRow("RGB PNG") << "photo.png"
                                 << "fit";
        // Nothing but the length of 65536 bytes marks this file as VRAM, since its name says
        // nothing and its contents are zeros.
        QTest::newRow("VRAM by size") << "game.bin"
                                      << "vram";
    }

    void fileOpensByItsKind() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        std::vector<std::uint8_t> bytes;
        if (kind == "import") bytes = SquaresBmp(80);
        if (kind == "exact") bytes = PalettePng();
        if (kind == "fit") bytes = RgbPng();
        if (kind == "vram") bytes.assign(65536, 0);
        const std::string path = Folder->Write(name.toStdString(), bytes);
        TBoxRecorder boxes;
        QVERIFY(Form().OpenFile(path));
        // OpenFile returns while a fit is still running, so the title and the mark are checked
        // only after it. The other kinds are complete on return.
        if (kind == "fit") {
            WaitForFit();
            QVERIFY(Form().HasUnsavedWork());
        }
        QCOMPARE(boxes.Boxes.size(), std::size_t(0));
        QCOMPARE(Form().windowTitle(),
                 QString(kind == "fit" ? "*" : "") + name + QStringLiteral(" - tarnwick v1.0"));
        if (kind == "exact") QVERIFY(SameWorkspace(Form().Data, ConvertedPng(bytes)));
        if (kind == "import") QCOMPARE(SquareShade(), std::uint8_t(80));
        // Each kind that opens goes into the recent list, under the full path it was opened with.
        QCOMPARE(Form().RecentFiles(), QStringList{QString::fromStdString(path)});
    }

    void unreadableFileShowsTheButtonsBox() {
        const std::string path = Folder->Write("notes.txt", {'h', 'e', 'l', 'l', 'o'});
        TBoxRecorder byParameter;
        // As at start-up, where an error it throws reaches the error box.
        bool opened = false;
        Guarded([&] { opened = Form().OpenFile(path); });
        QVERIFY(!opened);
        QCOMPARE(byParameter.Boxes.size(), std::size_t(1));
        TBoxRecorder byButton;
        TDialogScript dialogs;
        dialogs.Choose(path);
        QTest::mouseClick(Window->Find<QPushButton>("Btn_LoadPicture"), Qt::LeftButton);
        QCOMPARE(byButton.Boxes.size(), std::size_t(1));
        // The same file must be refused in the same words by either way in, and a refused file
        // must stay out of the recent list.
        QCOMPARE(byParameter.Boxes[0].Text, byButton.Boxes[0].Text);
        QVERIFY(Window->Form->isVisible());
        QCOMPARE(Form().RecentFiles(), QStringList());
    }

    void palettePngIsTakenExactly_data() {
        QTest::addColumn<bool>("byDrop");
        QTest::newRow("picture button") << false;
        QTest::newRow("drop") << true;
    }

    // The expected workspace is the converter's. A drop can also lead to a fit, so the test makes
    // sure that none was started and that the exact import does not count as unsaved work.
    void palettePngIsTakenExactly() {
        QFETCH(bool, byDrop);
        const std::vector<std::uint8_t> bytes = PalettePng();
        const std::string path = Folder->Write("art.png", bytes);
        TBoxRecorder boxes;
        if (byDrop) {
            Form().DropFiles({QString::fromStdString(path)});
        } else {
            TDialogScript dialogs;
            dialogs.Choose(path);
            QTest::mouseClick(Window->Find<QPushButton>("Btn_LoadPicture"), Qt::LeftButton);
        }
        QVERIFY(!Form().IsFitting());
        QCOMPARE(boxes.Boxes.size(), std::size_t(0));
        QVERIFY(SameWorkspace(Form().Data, ConvertedPng(bytes)));
        QVERIFY(!Form().HasUnsavedWork());
    }

    // The picture button takes palette pictures only. An RGB file ends in one box that points to
    // fitting, with the workspace left as it was.
    void rgbPngByButtonNamesFitting() {
        const std::string path = Folder->Write("photo.png", RgbPng());
        const TMode7Data before = Form().Data;
        TBoxRecorder boxes;
        TDialogScript dialogs;
        dialogs.Choose(path);
        QTest::mouseClick(Window->Find<QPushButton>("Btn_LoadPicture"), Qt::LeftButton);
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QVERIFY2(boxes.Boxes[0].Text.contains(QStringLiteral("Ctrl+F")), qPrintable(boxes.Boxes[0].Text));
        QVERIFY(SameWorkspace(Form().Data, before));
    }

    void recentListKeepsEightMostRecentFirst() {
        // Mirrors the list the window should hold, newest first. After the loop it runs from p9
        // down to p0.
        QStringList opened;
        for (int i = 0; i < 10; ++i) {
            const std::string path =
                Folder->Write("p" + std::to_string(i) + ".bmp", SquaresBmp(static_cast<std::uint8_t>(i * 8)));
            QVERIFY(Form().OpenFile(path));
            opened.prepend(QString::fromStdString(path));
        }
        // Opening one again moves it to the top rather than listing it twice.
        QVERIFY(Form().OpenFile(opened[3].toStdString()));
        // Index 3 is p6, so the order becomes p6, p9, p8, p7, p5, p4, p3, p2, and the last two, p1
        // and p0, fall outside the eight.
        opened.move(3, 0);
        QCOMPARE(Form().RecentFiles(), opened.mid(0, 8));
        for (int i = 1; i <= 8; ++i) {
            // The actions count from 1 and the list from 0. Only the end of the text is compared,
            // so whatever stands before the file name is left open.
            QAction* action = Form().Command(QStringLiteral("Action_Recent%1").arg(i).toLatin1().constData());
            QVERIFY(action->isVisible());
            QVERIFY2(action->text().endsWith(QFileInfo(opened[i - 1]).fileName()),
                     qPrintable(action->text()));
        }
        // Ctrl+3 opens the third, which becomes the first.
        QTest::keyClick(&Form(), Qt::Key_3, Qt::ControlModifier);
        // The third entry is p8, whose shade is 8 * 8 = 64. The number is read from the file name,
        // so this follows the order worked out above.
        QCOMPARE(SquareShade(), std::uint8_t(QFileInfo(opened[2]).baseName().mid(1).toInt() * 8));
        QCOMPARE(Form().RecentFiles().value(0), opened[2]);
    }

    // The settings are written as the window closes, so each check closes it first. A run that
    // opened nothing must leave no section behind.
    void recentSectionOnlyOnceUsed() {
        Form().close();
        QCOMPARE(Window->Settings().SaveToText().find("Form_Main_Recent"), std::string::npos);

        Window.reset(); // a fixture's end clears the settings store the next one sets
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
        const std::string first = Folder->Write("first.bmp", SquaresBmp(8));
        const std::string second = Folder->Write("second.pal", std::vector<std::uint8_t>(512, 0));
        QVERIFY(Form().OpenFile(first));
        QVERIFY(Form().OpenFile(second));
        Form().close();
        // Taken as text before the fixture goes, because the settings are reached through it. The
        // next fixture starts from this text, as a new run would from its stored settings.
        const std::string text = Window->Settings().SaveToText();
        QVERIFY2(text.find("[Form_Main_Recent]") != std::string::npos, text.c_str());

        // The next run lists them again, and reopens the palette as a palette.
        Window.reset();
        Window = std::make_unique<TWindowFixture>(text);
        QVERIFY(Window->ShowActive());
        QCOMPARE(Form().RecentFiles(),
                 QStringList({QString::fromStdString(second), QString::fromStdString(first)}));
        // Opening the second entry moves it to the top and pushes the palette down to second
        // place, so the same key pressed again opens the palette. The title then gains a name
        // instead of being replaced, which shows that the entry was opened as a palette.
        QTest::keyClick(&Form(), Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(Form().windowTitle(), QStringLiteral("first.bmp - tarnwick v1.0"));
        QTest::keyClick(&Form(), Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(Form().windowTitle(), QStringLiteral("first.bmp, second.pal - tarnwick v1.0"));
    }

    // One row for each way of opening that an entry can record, since each way reads the file for
    // itself.
    void pipeInTheRecentListIsRefusedAtOnce_data() {
        QTest::addColumn<QString>("way");
        for (const char* way : {"picture", "fit", "vram", "tilemap", "palette"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }

    // A pipe in the list once held the window in its open until something wrote to the pipe.
    void pipeInTheRecentListIsRefusedAtOnce() {
        QFETCH(QString, way);
        const std::string fifo = Folder->Path("track.bmp");
        QVERIFY(::mkfifo(fifo.c_str(), 0600) == 0);
        Window.reset();
        // The entry is written into the settings directly, so the pipe is in the list without ever
        // having been opened.
        Window = std::make_unique<TWindowFixture>("[Form_Main_Recent]\r\nFile1=" + fifo +
                                                  "\r\nWay1=" + way.toStdString() + "\r\n");
        QVERIFY(Window->ShowActive());
        const TMode7Data before = Form().Data;
        // Should the window wait in the pipe after all, a writer lets it go again, so that the test
        // fails instead of hanging.
        std::atomic<bool> answered = false, rescued = false;
        std::thread watchdog([&] {
            // Waits 200 times 100 ms, about 20 seconds, and looks at the flag each time so that it
            // can stop early.
            for (int waited = 0; waited < 200 && !answered; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (answered) return;
            rescued = true;
            // Without O_NONBLOCK this open would itself wait for a reader. With it, the call fails
            // at once when nobody is reading; when the window is waiting, it succeeds and lets the
            // window's open return, and the close then ends the stream.
            const int end = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (end >= 0) ::close(end);
        });
        TBoxRecorder boxes;
        // Returns once the file has been refused or the fit has been started, so a window held by
        // the pipe would be stuck in this line until the watchdog acts.
        QTest::keyClick(&Form(), Qt::Key_1, Qt::ControlModifier);
        if (way == QStringLiteral("fit")) {
            // A fit reads a stream off the window's thread, waiting for its writer, and can be
            // cancelled like any fit.
            QVERIFY(Form().IsFitting());
            auto* progress = Form().findChild<QProgressDialog*>(QStringLiteral("FitProgress"));
            QVERIFY(progress != nullptr);
            // As its Cancel button does.
            emit progress->canceled();
            // The cancel has to end the fit although nothing ever wrote to the pipe.
            QTRY_VERIFY_WITH_TIMEOUT(!Form().IsFitting(), 10000);
        }
        // Set before the join, which would otherwise wait out the watchdog's full time and find
        // that it had stepped in.
        answered = true;
        watchdog.join();
        QVERIFY(!rescued);
        // A cancelled fit is no error, so it shows no box and leaves the workspace alone. The
        // other four ways refuse the pipe in a box that gives its path.
        if (way == QStringLiteral("fit")) {
            QCOMPARE(boxes.Boxes.size(), std::size_t(0));
            QVERIFY(SameWorkspace(Form().Data, before));
            return;
        }
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QCOMPARE(
            boxes.Boxes[0].Text,
            QStringLiteral("Cannot open file \"%1\". Not a regular file.").arg(QString::fromStdString(fifo)));
        QVERIFY(SameWorkspace(Form().Data, before));
        QVERIFY(!Form().IsFitting());
    }

    // A paint program's save shows without a hand on the window, soon, with the view as it was.
    void renameOverThePictureReloadsIt() {
        const std::string path = Folder->Write("track.bmp", SquaresBmp(40));
        QVERIFY(Form().OpenFile(path));
        // Grid, zoom and scroll are all moved away from where they were, so a reload that reset
        // the view would be noticed.
        Form().Action_Grid->setChecked(true);
        Form().SetZoomStep(Form().ZoomStep() + 2, QPoint());
        Window->ScrollTo(QPoint(100, 60));
        const int zoom = Form().ZoomStep();
        const QPoint scroll = Window->Scroll();

        // The time is only reported; the limit that can fail the test is the five seconds of the
        // wait.
        QElapsedTimer clock;
        clock.start();
        // A rename puts another file in the picture's place, so a watch that held on to the old
        // file would see nothing of the saves that follow.
        SaveByRename(*Folder, "track.bmp", SquaresBmp(48));
        QTRY_COMPARE_WITH_TIMEOUT(SquareShade(), std::uint8_t(48), 5000);
        qInfo("shown %lld ms after the rename", static_cast<long long>(clock.elapsed()));
        QCOMPARE(Form().StatusNote(), QStringLiteral("track.bmp reloaded"));
        QCOMPARE(Form().ZoomStep(), zoom);
        QCOMPARE(Window->Scroll(), scroll);
        QVERIFY(Form().Action_Grid->isChecked());
        QVERIFY(!Form().HasUnsavedWork());

        // The watch goes on after the rename; a write in place is seen too.
        SaveByRename(*Folder, "track.bmp", SquaresBmp(56));
        QTRY_COMPARE_WITH_TIMEOUT(SquareShade(), std::uint8_t(56), 5000);
        Folder->Write("track.bmp", SquaresBmp(64));
        QTRY_COMPARE_WITH_TIMEOUT(SquareShade(), std::uint8_t(64), 5000);
    }

    void halfWrittenFileKeepsTheWorkspace() {
        const std::string path = Folder->Write("track.bmp", SquaresBmp(40));
        QVERIFY(Form().OpenFile(path));
        TBoxRecorder boxes;
        // Cut inside the header, as a save caught early would be.
        std::vector<std::uint8_t> half = SquaresBmp(72);
        // A BMP has a 14-byte file header followed by its info header, so 20 bytes end inside the
        // second and cannot be read as a picture.
        half.resize(20);
        Folder->Write("track.bmp", half);
        QTRY_VERIFY_WITH_TIMEOUT(
            Form().StatusNote().startsWith(QStringLiteral("track.bmp could not be reloaded")), 5000);
        // The old picture stays, and the failure goes to the status line instead of a box, since
        // nobody at the window asked for this reload.
        QCOMPARE(SquareShade(), std::uint8_t(40));
        QCOMPARE(boxes.Boxes.size(), std::size_t(0));
        // The next change tries again.
        Folder->Write("track.bmp", SquaresBmp(72));
        QTRY_COMPARE_WITH_TIMEOUT(SquareShade(), std::uint8_t(72), 5000);
    }

    // Was: only the import's "color depth" refusal, though the file's depth is one it takes.
    void compressedPictureSaysWhyItIsNotReloaded_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("compression");
        // In a BMP header, compression 1 is RLE with 8 bits to a pixel and 2 is RLE with 4, so
        // depth and compression change together.
        QTest::newRow("RLE8") << 8 << 1;
        QTest::newRow("RLE4") << 4 << 2;
    }
    void compressedPictureSaysWhyItIsNotReloaded() {
        QFETCH(int, bits);
        QFETCH(int, compression);
        const std::string path = Folder->Write("track.bmp", SquaresBmp(40));
        QVERIFY(Form().OpenFile(path));
        TBoxRecorder boxes;
        // The same squares, saved compressed as a paint program may save them.
        TBmpFile bmp;
        bmp.Width = 16;
        bmp.Height = 16;
        bmp.BitsPerPixel = static_cast<std::uint16_t>(bits);
        bmp.Compression = static_cast<std::uint32_t>(compression);
        bmp.ColorCount = 2;
        // Colour 1 has a red of 48, unlike the 40 of the picture already open, so a reload that
        // went through by mistake would show in SquareShade.
        bmp.Colors = {BmpColor(0, 0, 0), BmpColor(48, 0, 0)};
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                bmp.Pixels.push_back(static_cast<std::uint8_t>((x / 8 + y / 8) % 2));
        // Pixels holds one index for each pixel at either depth; the encoder turns them into the
        // runs that the given depth calls for.
        bmp.PixelData = RunLengthEncode(bmp.Pixels, 16, 16, bits);
        SaveByRename(*Folder, "track.bmp", BuildBmp(bmp));
        const QString note = QStringLiteral("track.bmp could not be reloaded: color depth must be 1, 4 or 8 "
                                            "bits per pixel: the file is compressed (RLE%1); fitting "
                                            "(Ctrl+F) takes it, or save it uncompressed")
                                 .arg(bits);
        QTRY_COMPARE_WITH_TIMEOUT(Form().StatusNote(), note, 5000);
        QCOMPARE(SquareShade(), std::uint8_t(40));
        QCOMPARE(boxes.Boxes.size(), std::size_t(0));
        // F5 says the same in a box.
        Form().Action_Reload->trigger();
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        // The note is the file name and "could not be reloaded: " followed by the reason, and the
        // box must show the end of that same text.
        QVERIFY2(note.endsWith(boxes.Boxes[0].Text), qPrintable(boxes.Boxes[0].Text));
        QCOMPARE(SquareShade(), std::uint8_t(40));
    }

    // Three states that hold back the automatic reload: something else loaded over the picture,
    // unsaved edits, and the option switched off. F5 has to work in all of them.
    void changedWorkspaceWaitsForF5_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("palette loaded over it") << "palette";
        QTest::newRow("edited") << "edit";
        QTest::newRow("switched off") << "switch";
    }

    void changedWorkspaceWaitsForF5() {
        QFETCH(QString, change);
        const std::string path = Folder->Write("track.bmp", SquaresBmp(40));
        QVERIFY(Form().OpenFile(path));
        if (change == "palette")
            QVERIFY(Form().OpenFile(Folder->Write("dusk.pal", std::vector<std::uint8_t>(512, 9))));
        if (change == "edit") Form().MarkUnsaved();
        if (change == "switch") Form().Action_AutoReload->setChecked(false);
        // Read after the change, because the palette loaded over the picture has already replaced
        // its colours.
        const std::uint8_t before = SquareShade();
        // Unsaved edits are asked about at the change, and kept; F5 asks again, and discards them.
        TBoxRecorder boxes;
        // Only the edited row uses these: Cancel answers the question raised by the change on disk
        // and No, to discard, the one raised by F5. The other rows must raise no box.
        boxes.Answers = {ModalResult::Cancel, ModalResult::No};

        SaveByRename(*Folder, "track.bmp", SquaresBmp(88));
        QTRY_COMPARE_WITH_TIMEOUT(Form().StatusNote(),
                                  QStringLiteral("track.bmp changed on disk - F5 reloads it"), 5000);
        // The note alone does not prove that no reload follows, so a late one gets this time to
        // show itself.
        QTest::qWait(200);
        QCOMPARE(SquareShade(), before);

        QTest::keyClick(&Form(), Qt::Key_F5);
        QCOMPARE(SquareShade(), std::uint8_t(88));
        QCOMPARE(Form().StatusNote(), QStringLiteral("track.bmp reloaded"));
        QCOMPARE(boxes.Boxes.size(), std::size_t(change == "edit" ? 2 : 0));
    }

    void fittedPictureIsFittedAgain() {
        const std::string path = Folder->Write("photo.png", RgbPng());
        QVERIFY(Form().OpenFile(path));
        WaitForFit();
        const TMode7Data first = Form().Data;
        TPngFile other;
        other.Width = 8;
        other.Height = 8;
        // The red is fixed and the green varies, unlike the first picture, so the two fits cannot
        // come out as the same workspace.
        for (int i = 0; i < 64; ++i)
            other.Samples.insert(other.Samples.end(), {200, static_cast<std::uint16_t>(i * 4), 10});
        SaveByRename(*Folder, "photo.png", BuildPng(other));
        // There is no separate wait for the fit here: the checks below rely on the note appearing
        // once the new fit is in the workspace.
        QTRY_COMPARE_WITH_TIMEOUT(Form().StatusNote(), QStringLiteral("photo.png reloaded"), 10000);
        QVERIFY(!SameWorkspace(Form().Data, first));
        // The picture was fitted when it was opened, so the reload fits it again, and the result
        // counts as unsaved work just like the first fit.
        QVERIFY(Form().HasUnsavedWork());
        QCOMPARE(Form().windowTitle(), QStringLiteral("*photo.png - tarnwick v1.0"));
    }
};

TARNWICK_TEST_MAIN(TestOpen)
#include "open_test.moc"
