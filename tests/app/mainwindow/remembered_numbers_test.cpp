// Numbers the window remembers in sections of its own, as a hand or another program may leave
// them: a value that is no number is named (section and key) and only that value keeps its
// default; a value out of range is brought into range. Nothing crashes, nothing else is lost, and
// no window lands off the screen.

#include "AppTestMain.h"
#include "CommandHarness.h"
#include "ModalDriver.h"
#include "TileBankWindow.h"
#include "WindowFixture.h"

#include <QAction>
#include <QDialog>
#include <QScreen>
#include <QSpinBox>
#include <QtTest>

// Starts a main window from hand-written settings text and compares the values it ends up with,
// and the boxes it raises, with what a data row or the test expects. Start() sets up the recorder
// before it makes the window, so a complaint raised while the settings are first read is caught as
// well. The fit section is read only once fitting needs it, so that test has to open the options
// dialog; the other two look at the window straight after Start(). In the data rows an empty name
// means that no box may appear.
class TestRememberedNumbers : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TBoxRecorder> Boxes;

    TForm_Main& Form() { return *Window->Form; }
    void Start(const std::string& settings) {
        Boxes = std::make_unique<TBoxRecorder>();
        Window = std::make_unique<TWindowFixture>(settings);
        QVERIFY(Window->ShowActive());
    }
    // With no box recorded the join gives an empty string, which compares equal to QString(), so
    // silence and wording are checked through the same call. With several boxes the text ends with
    // the last one, which is what endsWith sees.
    QString BoxTexts() const {
        QStringList texts;
        for (const auto& box : Boxes->Boxes)
            texts << box.Text;
        return texts.join(u'\n');
    }

  private slots:
    void cleanup() {
        // The window goes first, so a box raised while it closes still meets the recorder. The
        // members' own destructors would run the other way round, as Boxes is declared after
        // Window.
        Window.reset();
        Boxes.reset();
    }

    void fitOptionsAreNamedOrBroughtIntoRange_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<int>("colors");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<int>("alignX");
        QTest::addColumn<QString>("named");
        // Only Colors falls back to its default, 256; the 12 and the 3 beside it must survive.
        QTest::newRow("not a number") << "Colors=many\r\nTiles=12\r\nAlign=offset\r\nAlignX=3\r\n"
                                      << 256 << 12 << 3 << "key Colors";
        // These three parse, so no box is expected, and each moves to the nearer end of its range:
        // 100000 to 256, -5 to 1 and 99 to 7.
        QTest::newRow("out of range") << "Colors=100000\r\nTiles=-5\r\nAlign=offset\r\nAlignX=99\r\n"
                                      << 256 << 1 << 7 << QString();
        QTest::newRow("past 32 bits")
            << "Colors=99999999999\r\nTiles=$FFFFFFFF\r\nAlign=offset\r\nAlignX=2\r\n"
            << 256 << 256 << 2 << "key Tiles";
    }
    void fitOptionsAreNamedOrBroughtIntoRange() {
        QFETCH(QString, section);
        QFETCH(int, colors);
        QFETCH(int, tiles);
        QFETCH(int, alignX);
        QFETCH(QString, named);
        Start("[Form_Main_Fit]\r\n" + section.toStdString());
        // The section is read when fitting first needs it; the options dialog shows what was read.
        int shown[3] = {};
        TModalDriver driver;
        driver.Then<QDialog>([&](QDialog* dialog) {
            const char* names[] = {"Colors", "Tiles", "AlignX"};
            for (int i = 0; i < 3; ++i) {
                auto* box = dialog->findChild<QSpinBox*>(QString::fromLatin1(names[i]));
                // A spin box that is not found reads as -1, which no row expects, so the
                // comparison below fails instead of a null pointer being used.
                shown[i] = box ? box->value() : -1;
            }
            dialog->reject();
        });
        // The step that rejects the dialog has to be waiting before the command opens it; without
        // it a modal dialog would stay open and hold up the test.
        driver.Start();
        Form().Action_FitOptions->trigger();
        QTRY_VERIFY(driver.Finished());
        QCOMPARE(shown[0], colors);
        QCOMPARE(shown[1], tiles);
        QCOMPARE(shown[2], alignX);
        if (named.isEmpty()) {
            QCOMPARE(BoxTexts(), QString());
        } else {
            QVERIFY2(BoxTexts().contains(QStringLiteral("section [Form_Main_Fit], ") + named),
                     qPrintable(BoxTexts()));
            QVERIFY2(BoxTexts().endsWith(QStringLiteral("; the default is used")), qPrintable(BoxTexts()));
        }
    }

    void recentListKeepsItsFilesWhenTheSwitchIsNoNumber() {
        // The test makes no such picture file: a path has to stay listed whether or not it can be
        // opened. AutoReload ends up checked because that is its default, not because "on" was
        // understood.
        Start("[Form_Main_Recent]\r\nFile1=/nowhere/track.bmp\r\nWay1=picture\r\nAutoReload=on\r\n");
        QVERIFY2(BoxTexts().contains(QStringLiteral("section [Form_Main_Recent], key AutoReload")),
                 qPrintable(BoxTexts()));
        QCOMPARE(Form().RecentFiles(), QStringList{QStringLiteral("/nowhere/track.bmp")});
        QVERIFY(Form().Action_AutoReload->isChecked());
    }

    // Was: "''wide'' is not a valid integer value." without the file, section or key, and the
    // bank that was open stayed closed.
    void tileBankKeepsWhatParsesAndFitsTheScreen_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("named");
        QTest::newRow("width no number") << "Open=1\r\nWidth=wide\r\nHeight=300\r\n" << true << "key Width";
        QTest::newRow("open no number") << "Open=yes\r\nWidth=300\r\nHeight=300\r\n" << false << "key Open";
        // Negative sizes are still numbers, so nothing is named; the window only has to come out
        // with a positive size that fits.
        QTest::newRow("negative size") << "Open=1\r\nWidth=-10\r\nHeight=-300\r\n" << true << QString();
        QTest::newRow("larger than any screen") << "Open=1\r\nWidth=100000\r\nHeight=2000000000\r\n"
                                                << true << QString();
    }
    void tileBankKeepsWhatParsesAndFitsTheScreen() {
        QFETCH(QString, section);
        QFETCH(bool, open);
        QFETCH(QString, named);
        Start("[Form_TileBank]\r\n" + section.toStdString());
        if (named.isEmpty())
            QCOMPARE(BoxTexts(), QString());
        else
            QVERIFY2(BoxTexts().contains(QStringLiteral("section [Form_TileBank], ") + named),
                     qPrintable(BoxTexts()));
        QCOMPARE(Form().Command("Action_TileBank")->isChecked(), open);
        // This runs for the closed row too, so TileBankWindow() has to give a window even while
        // the bank is not open.
        const QSize size = Form().TileBankWindow()->size();
        // The limit is the area left beside panels and docks on the screen that holds the main
        // window, so the check is a range and not one fixed size.
        const QRect screen = Form().screen()->availableGeometry();
        QVERIFY2(size.width() > 0 && size.height() > 0 && size.width() <= screen.width() &&
                     size.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    }
};

TARNWICK_TEST_MAIN(TestRememberedNumbers)
#include "remembered_numbers_test.moc"
