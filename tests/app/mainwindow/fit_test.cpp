// Fitting from the window: Ctrl+F with a scripted file dialog, the workspace taking exactly the
// core's result, the quality section of the status bar, the settings section written only after
// use, and a failing or cancelled fit changing nothing.

#include "AppTestMain.h"
#include "BmpBuilder.h"
#include "CommandHarness.h"
#include "FileIO.h"
#include "FitPicture.h"
#include "FitPictures.h"
#include "ModalDriver.h"
#include "PngBuilder.h"
#include "TempDir.h"
#include "WindowFiles.h"
#include "WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::vector<std::uint8_t> PhotoPng(int width, int height) {
    return EncodeRgbaPng(MakeFitPicture({"photo", TFitPictureKind::Photo, width, height, 21}));
}

} // namespace

class TestFit : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TTempDir> Folder;

    TForm_Main& Form() { return *Window->Form; }

    QString Label(const char* name) {
        auto* label = Form().StatusBar->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("(none)");
    }

    // Chooses path in the fit dialog and waits until the fit is over.
    void FitThroughTheWindow(const std::string& path) {
        TDialogScript dialogs;
        dialogs.Choose(path, 1);
        Form().Action_FitPicture->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!Form().IsFitting(), 60000);
        QCoreApplication::processEvents();
    }

  private slots:
    void init() {
        Window = std::make_unique<TWindowFixture>("[Form_Main]\r\nDlg_LoadPicture.FileName=a.bmp\r\n");
        QVERIFY(Window->ShowActive());
        Folder = std::make_unique<TTempDir>();
    }
    void cleanup() {
        Window.reset();
        Folder.reset();
    }

    void TakesTheCoresResultAndShowsItsQuality() {
        const std::vector<std::uint8_t> bytes = PhotoPng(160, 96);
        const std::string path = Folder->Write("photo.png", bytes);
        FitThroughTheWindow(path);
        const TFitResult expected = FitPictureFile(bytes, TFitOptions{});
        QVERIFY(SameWorkspace(Form().Data, *expected.Data));
        QCOMPARE(Label("SimpleText"), QStringLiteral(" tiles: %1").arg(expected.Data->TileCount));
        QVERIFY2(Label("FitQualityText").startsWith(QStringLiteral(" psnr: ")),
                 qPrintable(Label("FitQualityText")));
        QVERIFY(
            Label("FitQualityText").contains(QStringLiteral("tiles: %1").arg(expected.Quality.TilesUsed)));
    }

    void SettingsSectionOnlyOnceUsed() {
        // Without a fit, closing writes the window's section alone.
        Form().close();
        QVERIFY(Window->Settings().SaveToText().find("Form_Main_Fit") == std::string::npos);
        Window.reset();
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
        FitThroughTheWindow(Folder->Write("small.png", PhotoPng(16, 16)));
        // A fit's result is unsaved work: closing asks first.
        TBoxRecorder boxes;
        boxes.Answers = {ModalResult::No};
        QVERIFY(Form().close());
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        const std::string text = Window->Settings().SaveToText();
        QVERIFY2(text.find("[Form_Main_Fit]") != std::string::npos, text.c_str());
        QVERIFY(text.find("Dlg_FitPicture.FileName=small.png") != std::string::npos);
        QVERIFY(text.find("Colors=256") != std::string::npos);
    }

    void FitNamesThePictureAndMarksItUnsaved() {
        FitThroughTheWindow(Folder->Write("small.png", PhotoPng(16, 16)));
        QCOMPARE(Form().windowTitle(), QStringLiteral("*small.png - tarnwick v1.0"));
        QVERIFY(Form().HasUnsavedWork());
        QCOMPARE(Form().RecentFiles().value(0), QString::fromStdString(Folder->Path("small.png")));
    }

    // The quality belongs to the fitted workspace; anything else that replaces it takes it away.
    void LaterLoadClearsTheQuality_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("size");
        QTest::newRow("picture") << "Btn_LoadPicture" << 0;
        QTest::newRow("VRAM") << "Btn_LoadVRAM" << 65536;
        QTest::newRow("palette") << "Btn_LoadPalette" << 512;
    }

    void LaterLoadClearsTheQuality() {
        QFETCH(QString, button);
        QFETCH(int, size);
        FitThroughTheWindow(Folder->Write("small.png", PhotoPng(16, 16)));
        QVERIFY(Label("FitQualityText").startsWith(QStringLiteral(" psnr: ")));
        const std::vector<std::uint8_t> bytes =
            size == 0 ? SquaresBmp(40) : std::vector<std::uint8_t>(static_cast<std::size_t>(size), 0);
        // The fit's result is unsaved work: the load asks first, and is told to discard it.
        TBoxRecorder boxes;
        boxes.Answers = {ModalResult::No};
        TDialogScript dialogs;
        dialogs.Choose(Folder->Write("next.bin", bytes));
        QTest::mouseClick(Window->Find<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QCOMPARE(boxes.Boxes[0].Kind, TMsgDlgType::Confirmation);
        QVERIFY(!Form().StatusBar->findChild<QLabel*>(QStringLiteral("FitQualityText"))->isVisible());
        QCOMPARE(Label("FitQualityText"), QString());
    }

    void AlignmentFromTheOptionsDialog() {
        // A fit without an alignment writes no alignment entries.
        const std::vector<std::uint8_t> art =
            EncodeRgbaPng(MakeFitPicture({"art", TFitPictureKind::GridArt, 160, 96, 5, 16, 3, 6}));
        const std::string path = Folder->Write("art.png", art);
        FitThroughTheWindow(path);
        QVERIFY(!Label("FitQualityText").contains(QStringLiteral("offset")));
        TBoxRecorder discard;
        discard.Answers = {ModalResult::No, ModalResult::No};
        QVERIFY(Form().close());
        QVERIFY(Window->Settings().SaveToText().find("Align=") == std::string::npos);
        Window.reset();
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
        // "auto" in the dialog finds where the art's grid meets the cells.
        TModalDriver driver;
        driver.Then<QDialog>([](QDialog* dialog) {
            auto* align = dialog->findChild<QComboBox*>(QStringLiteral("Align"));
            QVERIFY(align);
            QCOMPARE(align->currentText(), QStringLiteral("top-left"));
            QVERIFY(!dialog->findChild<QSpinBox*>(QStringLiteral("AlignX"))->isEnabled());
            align->setCurrentText(QStringLiteral("auto"));
            dialog->accept();
        });
        driver.Start();
        Form().Action_FitOptions->trigger();
        QTRY_VERIFY(driver.Finished());
        FitThroughTheWindow(path);
        TFitOptions options;
        options.Align = TAlign::Auto;
        const TFitResult expected = FitPictureFile(art, options);
        QVERIFY(SameWorkspace(Form().Data, *expected.Data));
        QVERIFY2(Label("FitQualityText").endsWith(QStringLiteral("offset: 5 2 ")),
                 qPrintable(Label("FitQualityText")));
        QVERIFY(Form().close());
        const std::string text = Window->Settings().SaveToText();
        QVERIFY2(text.find("Align=auto") != std::string::npos, text.c_str());
    }

    // The fit reads only what it keeps: a terabyte of hole after the picture could not even be
    // held, let alone read.
    void PictureFollowedByAHugeHoleIsFitted() {
        const std::vector<std::uint8_t> bytes = PhotoPng(16, 16);
        const std::string path = Folder->Write("holed.png", bytes);
        if (::truncate(path.c_str(), off_t{1} << 40) != 0)
            QSKIP("the file system takes no terabyte-long file");
        TBoxRecorder boxes;
        FitThroughTheWindow(path);
        QCOMPARE(boxes.Boxes.size(), std::size_t(0));
        QVERIFY(SameWorkspace(Form().Data, *FitPictureFile(bytes, TFitOptions{}).Data));
    }

    // A stream is kept only up to the bound of every stream: a picture whose shown rows lie beyond
    // it is refused as the picture button refuses it, and the workspace stays.
    void StreamPastItsBoundIsTooLarge() {
        TBmpFile bmp;
        bmp.Width = 1024;
        bmp.Height = 100000; // bottom-up: the rows shown come last, about 100 MB in
        bmp.Colors = {BmpColor(1, 2, 3)};
        const std::vector<std::uint8_t> header = BuildBmp(bmp);
        const std::string fifo = Folder->Path("stream.bmp");
        QVERIFY(::mkfifo(fifo.c_str(), 0600) == 0);
        // Exactly the bound, so that the writer is done however far the stream is read.
        std::vector<std::uint8_t> feed(TFileSource::MaxStreamBytes, 0);
        std::copy(header.begin(), header.end(), feed.begin());
        std::atomic<bool> over{false};
        std::thread writer([&] {
            // A write after the reader has gone fails with EPIPE rather than ending the test.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            // Waits for the window to open the stream, but not for ever should it never do so.
            int fd = -1;
            while ((fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
                   !over)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (fd < 0) return;
            ::fcntl(fd, F_SETFL, 0);
            for (std::size_t at = 0; at < feed.size();) {
                const ssize_t n = ::write(fd, feed.data() + at, feed.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
        const TMode7Data before = Form().Data;
        TBoxRecorder boxes;
        FitThroughTheWindow(fifo);
        over = true;
        writer.join();
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QCOMPARE(boxes.Boxes.front().Text, QStringLiteral("file too large"));
        QVERIFY(SameWorkspace(Form().Data, before));
    }

    void BrokenFileChangesNothing() {
        const std::string path =
            Folder->Write("broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 9});
        const TMode7Data before = Form().Data;
        TBoxRecorder boxes;
        FitThroughTheWindow(path);
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QVERIFY2(boxes.Boxes.front().Text.startsWith(QStringLiteral("PNG picture is not valid")),
                 qPrintable(boxes.Boxes.front().Text));
        QVERIFY(SameWorkspace(Form().Data, before));
        QVERIFY(!Form().StatusBar->findChild<QLabel*>(QStringLiteral("FitQualityText"))->isVisible());
    }
};

TARNWICK_TEST_MAIN(TestFit)
#include "fit_test.moc"
