// JPEG pictures in the window: a start parameter, a drop and a reload fit them as they fit a
// true-colour PNG of the same pixels; the picture button names fitting; a damaged or huge file
// shows why it is refused and leaves the workspace as it was.

#include "AppTestMain.h"
#include "CommandHarness.h"
#include "JpegBuilder.h"
#include "JpegReader.h"
#include "PngBuilder.h"
#include "TempDir.h"
#include "WindowFiles.h"
#include "WindowFixture.h"

#include <QPushButton>
#include <QtTest>
#include <filesystem>

// A data column stores its values by their meta-type, so this lets TJpegFile be given to addColumn
// and taken back with QFETCH.
Q_DECLARE_METATYPE(TJpegFile)

namespace {

// Makes a 24 x 16 gradient with the samples of each pixel side by side. Channels() goes by Kind,
// so Kind is set before the loops. A sample is (9x + 5y + 70c + shift) mod 256: at x 23, y 15, c 2
// that is 422, stored as 166. A shift of 100 changes every sample, which gives a second picture of
// the same size.
TJpegFile Photo(TJpegFile::TKind kind = TJpegFile::TKind::Rgb, int shift = 0) {
    TJpegFile jpeg;
    jpeg.Width = 24;
    jpeg.Height = 16;
    jpeg.Kind = kind;
    jpeg.Quality = 90;
    for (int y = 0; y < jpeg.Height; ++y)
        for (int x = 0; x < jpeg.Width; ++x)
            for (int c = 0; c < jpeg.Channels(); ++c)
                jpeg.Samples.push_back(static_cast<std::uint8_t>((x * 9 + y * 5 + c * 70 + shift) % 256));
    return jpeg;
}

} // namespace

// Each test gets a window and a folder of its own. The expected workspaces come from the same
// window, which fits the decoded pixels as a PNG, so a test has to keep its own result before it
// asks for one.
class TestJpegOpen : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TTempDir> Folder;

    TForm_Main& Form() { return *Window->Form; }

    // On a timeout the macro returns from this helper alone, and the calling test runs on with the
    // failure recorded. The events handled afterwards let work that was queued as the fit ended
    // reach the window.
    void WaitForFit() {
        QTRY_VERIFY_WITH_TIMEOUT(!Form().IsFitting(), 60000);
        QCoreApplication::processEvents();
    }

    // The workspace the window fits from the same pixels given as a true-colour PNG.
    TMode7Data FitOfPixels(const std::vector<std::uint8_t>& jpeg) {
        // This opens a second picture in the window under test. It replaces Form().Data and makes
        // pixels.png the open file, so a caller copies what it needs first and opens its own
        // picture again afterwards.
        const std::string png = Folder->Write("pixels.png", EncodeRgbaPng(ReadJpegRgba(jpeg)));
        TBoxRecorder boxes;
        // QVERIFY returns without a value and cannot be used in a function that gives one back,
        // hence the exception.
        if (!Form().OpenFile(png)) throw std::runtime_error("the PNG did not open");
        WaitForFit();
        return Form().Data;
    }

  private slots:
    void init() {
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
        Folder = std::make_unique<TTempDir>();
    }
    // The window goes before the folder, so that it does not outlive the object that holds the
    // files it has open.
    void cleanup() {
        Window.reset();
        Folder.reset();
    }

    // The two ways in are spread over the kinds of JPEG rather than crossed with them. Orientation
    // 8 is a quarter turn, so that 24 x 16 frame is shown as 16 x 24.
    void jpegIsFittedAsItsPixels_data() {
        QTest::addColumn<TJpegFile>("file");
        QTest::addColumn<bool>("byDrop");
        TJpegFile progressive = Photo();
        progressive.Progressive = true;
        TJpegFile turned = Photo();
        turned.Orientation = 8;
        QTest::newRow("baseline by parameter") << Photo() << false;
        QTest::newRow("baseline by drop") << Photo() << true;
        QTest::newRow("progressive") << progressive << false;
        QTest::newRow("greyscale") << Photo(TJpegFile::TKind::Grey) << true;
        QTest::newRow("CMYK") << Photo(TJpegFile::TKind::Cmyk) << false;
        QTest::newRow("EXIF turned") << turned << true;
    }

    void jpegIsFittedAsItsPixels() {
        QFETCH(TJpegFile, file);
        QFETCH(bool, byDrop);
        const std::vector<std::uint8_t> bytes = BuildJpeg(file);
        const std::string path = Folder->Write("photo.jpg", bytes);
        TBoxRecorder boxes;
        if (byDrop)
            Form().DropFiles({QString::fromStdString(path)});
        else
            QVERIFY(Form().OpenFile(path));
        WaitForFit();
        QCOMPARE(boxes.Boxes.size(), std::size_t(0));
        // The star is there because a fit counts as unsaved work.
        QCOMPARE(Form().windowTitle(), QStringLiteral("*photo.jpg - tarnwick v1.0"));
        // A copy, since FitOfPixels overwrites the window's data; a reference would compare the
        // second fit with itself.
        const TMode7Data fitted = Form().Data;
        QVERIFY(SameWorkspace(fitted, FitOfPixels(bytes)));
    }

    void refusedJpegSaysWhyAndKeepsTheWorkspace_data() {
        QTest::addColumn<int>("cut"); // bytes kept of the file; 0: the frame claims 65500 x 65500
        QTest::addColumn<QString>("reason");
        QTest::newRow("cut in the header") << 120 << "JPEG picture is cut short";
        QTest::newRow("cut in the scan") << 500 << "JPEG picture is cut short";
        QTest::newRow("huge") << 0 << "JPEG picture needs too much decoding: too many rows";
    }

    void refusedJpegSaysWhyAndKeepsTheWorkspace() {
        QFETCH(int, cut);
        QFETCH(QString, reason);
        TJpegFile photo = Photo();
        // The huge picture also asks for a quarter turn, so its size is refused for a picture that
        // would need turning as well.
        photo.Orientation = cut == 0 ? 6 : 0;
        std::vector<std::uint8_t> bytes = BuildJpeg(photo);
        // Both cuts must lie inside the file: resize would pad a shorter one with zeros instead of
        // cutting it.
        QVERIFY(bytes.size() > 600);
        if (cut == 0)
            bytes = jpeg_builder::WithFrameSize(bytes, 65500, 65500);
        else
            bytes.resize(std::size_t(cut));
        const std::string path = Folder->Write("broken.jpg", bytes);
        const TMode7Data before = Form().Data;
        TBoxRecorder boxes;
        Guarded([&] { Form().OpenFile(path); });
        // The refusal may come from the open or from a fit it started, so the boxes are counted
        // once the window is idle.
        WaitForFit();
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QVERIFY2(boxes.Boxes[0].Text.contains(reason), qPrintable(boxes.Boxes[0].Text));
        QVERIFY(SameWorkspace(Form().Data, before));
    }

    void jpegByButtonNamesFitting() {
        const std::string path = Folder->Write("photo.jpg", BuildJpeg(Photo()));
        const TMode7Data before = Form().Data;
        TBoxRecorder boxes;
        TDialogScript dialogs;
        dialogs.Choose(path);
        QTest::mouseClick(Window->Find<QPushButton>("Btn_LoadPicture"), Qt::LeftButton);
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QCOMPARE(boxes.Boxes[0].Text,
                 QString::fromStdString(
                     "JPEG picture is not an indexed (palette) picture; fitting (Ctrl+F) takes it: " + path +
                     "."));
        QVERIFY(SameWorkspace(Form().Data, before));
    }

    void changedJpegIsFittedAgain() {
        const std::string path = Folder->Write("photo.jpg", BuildJpeg(Photo()));
        QVERIFY(Form().OpenFile(path));
        WaitForFit();
        const std::vector<std::uint8_t> other = BuildJpeg(Photo(TJpegFile::TKind::Rgb, 100));
        // Worked out before the reload, because it takes over the window. The next open makes
        // photo.jpg the current picture again, and so the one whose change is noticed.
        const TMode7Data expected = FitOfPixels(other);
        QVERIFY(Form().OpenFile(path));
        WaitForFit();
        SaveByRename(*Folder, "photo.jpg", other);
        QTRY_COMPARE_WITH_TIMEOUT(Form().StatusNote(), QStringLiteral("photo.jpg reloaded"), 10000);
        WaitForFit();
        QVERIFY(SameWorkspace(Form().Data, expected));
    }
};

TARNWICK_TEST_MAIN(TestJpegOpen)
#include "jpeg_open_test.moc"
