// Where the windows go and what is kept of them between runs: the preview opens beside the main
// window and remembers its camera, scale, screen-over mode and place; the main window remembers its
// size and place once the user changed them. All of it in a section of its own, written only once
// used, so that a run without these leaves the settings file as it always was. And the preview's
// colours as the console shows them, with its warning about lines held at the matrix limit.

#include "AppTestMain.h"
#include "CommandHarness.h"
#include "ImageControl.h"
#include "Mode7Camera.h"
#include "UForm_Preview.h"
#include "WindowFixture.h"
#include "WindowPlace.h"

#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QtTest>

namespace {

const std::string DialogSection = "[Form_Main]\r\n"
                                  "Dlg_LoadPicture.FileName=map.bmp\r\n";

} // namespace

class TestPlaces : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;

    TForm_Main& Form() { return *Window->Form; }
    TForm_Preview* OpenPreview() {
        QTest::keyClick(&Form(), Qt::Key_M, Qt::ControlModifier);
        return Form().Preview();
    }
    // Closes the main window as its close box does and returns the settings as they would be saved.
    std::string CloseAndSave() {
        Form().close();
        return Window->Settings().SaveToText();
    }
    void Restart(const std::string& settings) {
        Window.reset();
        Window = std::make_unique<TWindowFixture>(settings);
        QVERIFY(Window->ShowActive());
    }
    static QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  private slots:
    void init() {
        Window = std::make_unique<TWindowFixture>(DialogSection);
        QVERIFY(Window->ShowActive());
    }
    void cleanup() { Window.reset(); }

    void placeBesideGoesRightThenBelowThenOver_data() {
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("place");
        const QRect owner(100, 100, 800, 600);
        QTest::newRow("room on the right") << owner << QRect(0, 0, 1920, 1080) << QPoint(908, 100);
        QTest::newRow("right, held above the bottom")
            << QRect(100, 900, 800, 150) << QRect(0, 0, 1920, 1080) << QPoint(908, 580);
        QTest::newRow("below") << owner << QRect(0, 0, 1400, 1400) << QPoint(100, 708);
        QTest::newRow("over, centred") << owner << QRect(0, 0, 1400, 1200) << QPoint(200, 150);
        QTest::newRow("over, held on a small screen")
            << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600) << QPoint(100, 50);
        QTest::newRow("second screen right of the first")
            << QRect(2000, 50, 800, 600) << QRect(1920, 0, 1920, 1080) << QPoint(2808, 50);
    }
    void placeBesideGoesRightThenBelowThenOver() {
        QFETCH(QRect, owner);
        QFETCH(QRect, available);
        QFETCH(QPoint, place);
        QCOMPARE(PlaceBeside(owner, QSize(600, 500), available), place);
    }

    void previewOpensBesideTheMainWindow() {
        TForm_Preview* preview = OpenPreview();
        QVERIFY(preview);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QCOMPARE(preview->pos(), PlaceBeside(Form().frameGeometry(), preview->sizeHint(), Available()));
        QVERIFY(preview->pos() != QPoint(0, 0));
    }

    void aRunWithoutTheAdditionsWritesNoSectionOfThem() {
        Restart({});
        const std::string saved = CloseAndSave();
        QVERIFY(saved.find("[Form_Main]") != std::string::npos);
        QCOMPARE(Window->Settings().SectionNames().Count(), 1);
        QVERIFY(saved.find("Windows") == std::string::npos);
    }

    void previewKeepsCameraScaleModeAndPlace() {
        TForm_Preview* preview = OpenPreview();
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QApplication::setActiveWindow(preview);
        for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_Up})
            QTest::keyClick(preview, key);
        preview->Combo_ScreenOver->setCurrentIndex(
            preview->Combo_ScreenOver->findText(QStringLiteral("tile 0")));
        preview->move(40, 30);
        const TMode7Camera flown = preview->Camera();
        QVERIFY(!(flown == TMode7Camera{}));
        preview->close();
        const std::string saved = CloseAndSave();
        QVERIFY(saved.find("[Windows]") != std::string::npos);
        // The dialogs' section keeps its lines and its place ahead of ours.
        QVERIFY(saved.find("Dlg_LoadPicture.FileName=map.bmp") < saved.find("[Windows]"));

        Restart(saved);
        QVERIFY(!Form().Preview()); // nothing opens by itself
        TForm_Preview* again = OpenPreview();
        QVERIFY(QTest::qWaitForWindowExposed(again));
        QCOMPARE(again->pos(), QPoint(40, 30));
        QCOMPARE(int(again->ScreenOver()), int(TScreenOver::Tile0));
        QVERIFY(std::abs(again->Camera().X - flown.X) < 0.01);
        QVERIFY(std::abs(again->Camera().Y - flown.Y) < 0.01);
        QVERIFY(std::abs(again->Camera().Height - flown.Height) < 0.01);
        QVERIFY(std::abs(again->Camera().Angle - flown.Angle) < 0.01);
    }

    void previewKeepsItsScale() {
        TForm_Preview* preview = OpenPreview();
        preview->Combo_Scale->setCurrentIndex(preview->Combo_Scale->findData(3));
        QCOMPARE(preview->Scale(), 3);
        preview->close();
        Restart(CloseAndSave());
        QCOMPARE(OpenPreview()->Scale(), 3);
    }

    void handEditedValuesThatMakeNoSenseAreIgnored() {
        TBoxRecorder boxes;
        Restart(DialogSection + "[Windows]\r\nPreview.X=abc\r\nPreview.Y=nan\r\nPreview.Height=1e300\r\n"
                                "Preview.Heading=-90\r\nPreview.Scale=7\r\nPreview.ScreenOver=9\r\n"
                                "Preview.Left=99999\r\nPreview.Top=0\r\nMain.Left=5000\r\nMain.Top=5000\r\n"
                                "Main.Width=900\r\nMain.Height=700\r\n");
        QCOMPARE(boxes.Boxes.size(), std::size_t(0));
        // A place on no screen is not taken: the window stays centred at its design size.
        QCOMPARE(Form().size(), QSize(792, 573 + Form().menuBar()->height()));
        TForm_Preview* preview = OpenPreview();
        QVERIFY(preview);
        const TMode7Camera start;
        QCOMPARE(preview->Camera().X, start.X);
        QCOMPARE(preview->Camera().Y, start.Y);
        QCOMPARE(preview->Camera().Height, 512.0); // held at the highest the preview flies
        QCOMPARE(preview->Camera().Angle, 270.0);
        QCOMPARE(preview->Scale(), 2);
        QCOMPARE(int(preview->ScreenOver()), int(TScreenOver::Wrap));
        QCOMPARE(preview->pos(), PlaceBeside(Form().frameGeometry(), preview->sizeHint(), Available()));
    }

    void mainWindowKeepsTheSizeTheUserGaveIt() {
        const QRect available = Available();
        // Larger than the design size (with the menu bar), smaller than the screen area (800 x 600
        // offscreen).
        const int designHeight = 573 + Form().menuBar()->height();
        const QRect chosen(available.left() + 3, available.top() + 3, std::min(available.width() - 5, 795),
                           std::min(available.height() - 5, designHeight + 2));
        QTest::qWait(TForm_Main::SettleMilliseconds + 200); // what the window system did is not the user's
        Form().setGeometry(chosen);
        QApplication::processEvents();
        const std::string saved = CloseAndSave();
        QVERIFY(saved.find("Main.Width=") != std::string::npos);
        QVERIFY(saved.find("Preview.") == std::string::npos); // the preview was never opened

        Restart(saved);
        QCOMPARE(Form().geometry(), chosen);
    }

    void mainWindowLeftAsPlacedWritesNothing() {
        QTest::qWait(TForm_Main::SettleMilliseconds + 200);
        const std::string saved = CloseAndSave();
        QVERIFY(saved.find("Windows") == std::string::npos);
    }

    // An entry of RGB(7, 7, 7) is black on the console, and so in the preview.
    void previewShowsConsoleColours() {
        Form().Data.Palette[0] = {7, 7, 7, 0};
        Form().Data.Palette[1] = {200, 100, 50, 0};
        Form().RefreshViews(true);
        TForm_Preview* preview = OpenPreview();
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        const QImage shown = preview->Image_Preview->grab().toImage();
        // The whole frame is entry 0: the map is all tile 0 of index 0, the sky the backdrop.
        QCOMPARE(shown.pixel(10, 10) | 0xFF000000u, qRgb(0, 0, 0));
        QCOMPARE(shown.pixel(300, 400) | 0xFF000000u, qRgb(0, 0, 0));
        QCOMPARE(preview->Frame().ColorTable[0].Red, std::uint8_t(7)); // the frame keeps the palette
    }

    void warningCountsLinesInPlainWords_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("words");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("one") << 1 << "on 1 line:";
        QTest::newRow("twelve") << 12 << "on 12 lines:";
        QTest::newRow("all") << 224 << "on 224 lines:";
    }
    void warningCountsLinesInPlainWords() {
        QFETCH(int, lines);
        QFETCH(QString, words);
        const QString text = MatrixLimitWarning(lines);
        QCOMPARE(text.isEmpty(), words.isEmpty());
        if (!words.isEmpty()) QVERIFY2(text.contains(words), qPrintable(text));
    }

    void warningSaysOnHowManyLinesTheMatrixIsHeld() {
        TForm_Preview* preview = OpenPreview();
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QVERIFY(!preview->Label_Warning->isVisible());
        TMode7Camera high;
        high.Height = 512;
        high.FieldOfView = 60;
        const int lines = CameraLines(high).SaturatedLines;
        QVERIFY2(lines > 1, "the highest camera should strain the matrix");
        preview->Restore(high, TScreenOver::Wrap, 2);
        QVERIFY(preview->Label_Warning->isVisible());
        const QString text = preview->Label_Warning->text();
        QVERIFY2(text.contains(QStringLiteral("on %1 lines").arg(lines)), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Page Down")));
        TMode7Camera low;
        preview->Restore(low, TScreenOver::Wrap, 2);
        QCOMPARE(CameraLines(low).SaturatedLines, 0);
        QVERIFY(!preview->Label_Warning->isVisible());
    }
};

TARNWICK_TEST_MAIN(TestPlaces)
#include "places_test.moc"
