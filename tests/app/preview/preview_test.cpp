// The Mode 7 preview window (Ctrl+M): the same frames as the converter's preview, flown with the
// arrow keys and Page Up / Page Down, following every load, closed by Escape without touching the
// main window.

#include "AppTestMain.h"
#include "BmpReader.h"
#include "CommandHarness.h"
#include "ImageControl.h"
#include "MapViewLook.h"
#include "Mode7Formats.h"
#include "PreviewFlight.h"
#include "TempDir.h"
#include "UForm_Preview.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <cstring>

namespace {

const std::string TrackPicture = TARNWICK_SAMPLES_DIR "/track.bmp";

struct TConverterFrame {
    QString Failure; // empty when the converter ran and its BMP could be read
    TIndexedPicture Frame;
};

// The frame that tarnwick-cli preview draws for the camera (its own default camera for nullptr),
// read back from its BMP file.
TConverterFrame ConverterFrame(const TTempDir& folder, const QStringList& sources, const TMode7Camera* camera,
                               const QString& over, const QStringList& extra = {}) {
    const std::string out = folder.Path("frame.bmp");
    const auto number = [](double value) { return QString::number(value, 'g', 17); };
    QStringList arguments{QStringLiteral("preview"), QStringLiteral("--out"), QString::fromStdString(out)};
    arguments << sources;
    if (camera)
        arguments << "--x" << number(camera->X) << "--y" << number(camera->Y) << "--height"
                  << number(camera->Height) << "--angle" << number(camera->Angle) << "--horizon"
                  << QString::number(camera->Horizon) << "--fov" << number(camera->FieldOfView);
    arguments << "--over" << over << extra;
    QProcess cli;
    cli.start(QStringLiteral(TARNWICK_CLI_PATH), arguments);
    TConverterFrame result;
    if (!cli.waitForFinished(60000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
        result.Failure =
            QStringLiteral("converter failed: ") + QString::fromLocal8Bit(cli.readAllStandardError());
        return result;
    }
    const std::vector<std::uint8_t> bytes = folder.Read(out);
    const TBmpReader reader(bytes);
    if (reader.BitsPerPixel() != 8 || reader.Width() != 256 || reader.Height() != 224) {
        result.Failure = QStringLiteral("converter wrote no 256 x 224 8-bit BMP");
        return result;
    }
    result.Frame.SetSize(256, 224);
    for (int y = 0; y < 224; ++y)
        reader.ReadRow(y, {result.Frame.Row(y), 256});
    const auto colors = reader.ColorTable();
    std::copy(colors.begin(), colors.end(), result.Frame.ColorTable.begin());
    return result;
}

// The first difference between two frames, pixels and colour table, or empty.
QString FrameDifference(const TIndexedPicture& window, const TIndexedPicture& converter) {
    if (window.Width() != 256 || window.Height() != 224) return QStringLiteral("window frame size");
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 256; ++x)
            if (window.Row(y)[x] != converter.Row(y)[x])
                return QStringLiteral("pixel %1, %2: %3 != %4")
                    .arg(x)
                    .arg(y)
                    .arg(window.Row(y)[x])
                    .arg(converter.Row(y)[x]);
    for (int n = 0; n < 256; ++n) {
        const TColorEntry a = window.ColorTable[static_cast<std::size_t>(n)];
        const TColorEntry b = converter.ColorTable[static_cast<std::size_t>(n)];
        if (a.Red != b.Red || a.Green != b.Green || a.Blue != b.Blue)
            return QStringLiteral("colour %1").arg(n);
    }
    return {};
}

bool SameFrame(const TIndexedPicture& a, const TIndexedPicture& b) {
    return a.ByteCount() == b.ByteCount() && std::memcmp(a.Data(), b.Data(), a.ByteCount()) == 0;
}

int RunLoopWith(const std::function<void()>& action, int quietEnd) {
    QTimer::singleShot(0, action);
    QTimer::singleShot(300, [quietEnd] { QCoreApplication::exit(quietEnd); });
    return QApplication::exec();
}

} // namespace

class TestPreview : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TTempDir> Folder;

    TForm_Main& Form() { return *Window->Form; }
    void PressCtrlM() { QTest::keyClick(&Form(), Qt::Key_M, Qt::ControlModifier); }
    TForm_Preview* OpenedPreview() {
        PressCtrlM();
        return Form().Preview();
    }
    static void Press(TForm_Preview* preview, const QList<int>& keys) {
        for (int key : keys)
            QTest::keyClick(preview, Qt::Key(key));
    }
    static void SelectOver(TForm_Preview* preview, const QString& text) {
        preview->Combo_ScreenOver->setCurrentIndex(preview->Combo_ScreenOver->findText(text));
    }

    // The first frame pixel whose square on the screen does not show its colour, or empty.
    static QString ViewDifference(TForm_Preview* preview, const TPalette& palette) {
        const int scale = preview->Scale();
        if (preview->Image_Preview->size() != QSize(256 * scale, 224 * scale))
            return QStringLiteral("view size");
        const QImage shown = preview->Image_Preview->grab().toImage();
        const TIndexedPicture& frame = preview->Frame();
        for (int y = 0; y < 224 * scale; ++y)
            for (int x = 0; x < 256 * scale; ++x) {
                const TColorEntry& color = palette[frame.Row(y / scale)[x / scale]];
                if (Opaque(shown.pixel(x, y)) != qRgb(color.Red, color.Green, color.Blue))
                    return QStringLiteral("screen pixel %1, %2").arg(x).arg(y);
            }
        return {};
    }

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

    void startsWithTheConvertersCamera() {
        TForm_Preview* preview = OpenedPreview();
        QVERIFY(preview);
        QCOMPARE(preview->Camera(), TMode7Camera{});
        QCOMPARE(preview->ScreenOver(), TScreenOver::Wrap);
        QCOMPARE(preview->Scale(), 2);
    }

    // The window's frame and the converter's, for the same picture, camera and screen-over mode,
    // are identical byte for byte, colour table included.
    void frameMatchesTheConverter_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("over");
        QTest::addColumn<QString>("cliOver");
        const QList<int> flown{Qt::Key_Up,    Qt::Key_Up,   Qt::Key_Up, Qt::Key_Left,
                               Qt::Key_Left,  Qt::Key_Left, Qt::Key_Up, Qt::Key_PageDown,
                               Qt::Key_Right, Qt::Key_Up,   Qt::Key_Up, Qt::Key_PageDown};
        // 60 steps to the top of the map and higher up, so that the frame looks past its edge.
        QList<int> atTheEdge(60, Qt::Key_Up);
        atTheEdge << QList<int>(16, Qt::Key_PageUp) << Qt::Key_Right;
        // Nothing flown: the converter is given no camera, so its defaults must be the window's start.
        QTest::newRow("start, wrap") << QList<int>{} << "wrap"
                                     << "wrap";
        QTest::newRow("flown, wrap") << flown << "wrap"
                                     << "wrap";
        QTest::newRow("at the edge, wrap") << atTheEdge << "wrap"
                                           << "wrap";
        QTest::newRow("at the edge, transparent") << atTheEdge << "transparent"
                                                  << "transparent";
        QTest::newRow("at the edge, tile 0") << atTheEdge << "tile 0"
                                             << "tile0";
    }
    void frameMatchesTheConverter() {
        QFETCH(QList<int>, keys);
        QFETCH(QString, over);
        QFETCH(QString, cliOver);
        RunCommand(Form(), "Btn_LoadPicture", TrackPicture);
        TForm_Preview* preview = OpenedPreview();
        QVERIFY(preview);
        SelectOver(preview, over);
        Press(preview, keys);
        const TConverterFrame expected =
            ConverterFrame(*Folder, {QStringLiteral("--picture"), QString::fromStdString(TrackPicture)},
                           keys.isEmpty() ? nullptr : &preview->Camera(), cliOver);
        QVERIFY2(expected.Failure.isEmpty(), qPrintable(expected.Failure));
        const QString difference = FrameDifference(preview->Frame(), expected.Frame);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The selection takes effect at once and reaches the renderer: over the edge of the map the
    // three modes draw three different frames.
    void screenOverSelectionRedraws() {
        RunCommand(Form(), "Btn_LoadPicture", TrackPicture);
        TForm_Preview* preview = OpenedPreview();
        QVERIFY(preview);
        SelectOver(preview, QStringLiteral("transparent"));
        Press(preview, QList<int>(60, Qt::Key_Up) << QList<int>(16, Qt::Key_PageUp));
        std::vector<TIndexedPicture> frames;
        for (const char* over : {"wrap", "transparent", "tile 0"}) {
            SelectOver(preview, QString::fromLatin1(over));
            frames.push_back(preview->Frame());
        }
        QCOMPARE(preview->ScreenOver(), TScreenOver::Tile0);
        QVERIFY(!SameFrame(frames[0], frames[1]));
        QVERIFY(!SameFrame(frames[1], frames[2]));
        QVERIFY(!SameFrame(frames[0], frames[2]));
    }

    // From the start camera (512, 512, height 32, heading 0, which looks to the top of the map).
    void keysFlyTheCamera_data() {
        QTest::addColumn<QString>("over");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("angle");
        QTest::newRow("Up: 8 forward") << "wrap" << QList<int>{Qt::Key_Up} << 512.0 << 504.0 << 32.0 << 0.0;
        QTest::newRow("Down: 8 back") << "wrap" << QList<int>{Qt::Key_Down} << 512.0 << 520.0 << 32.0 << 0.0;
        QTest::newRow("Left: 5 degrees")
            << "wrap" << QList<int>{Qt::Key_Left} << 512.0 << 512.0 << 32.0 << 355.0;
        QTest::newRow("Right: 5 degrees")
            << "wrap" << QList<int>{Qt::Key_Right} << 512.0 << 512.0 << 32.0 << 5.0;
        QTest::newRow("Page Up: 4 higher")
            << "wrap" << QList<int>{Qt::Key_PageUp} << 512.0 << 512.0 << 36.0 << 0.0;
        QTest::newRow("Page Down: 4 lower")
            << "wrap" << QList<int>{Qt::Key_PageDown} << 512.0 << 512.0 << 28.0 << 0.0;
        QTest::newRow("turned right 90, Up: 8 to the right")
            << "wrap" << (QList<int>(18, Qt::Key_Right) << Qt::Key_Up) << 520.0 << 512.0 << 32.0 << 90.0;
        QTest::newRow("once round: back to heading 0")
            << "wrap" << QList<int>(72, Qt::Key_Left) << 512.0 << 512.0 << 32.0 << 0.0;
        QTest::newRow("no lower than 4")
            << "wrap" << QList<int>(20, Qt::Key_PageDown) << 512.0 << 512.0 << 4.0 << 0.0;
        QTest::newRow("no higher than 512")
            << "wrap" << QList<int>(200, Qt::Key_PageUp) << 512.0 << 512.0 << 512.0 << 0.0;
        // Over a repeating plane the camera comes back in at the other side; otherwise it may leave
        // the plane by up to one plane's width.
        QTest::newRow("wrap: out at the bottom, in at the top")
            << "wrap" << QList<int>(65, Qt::Key_Down) << 512.0 << 8.0 << 32.0 << 0.0;
        QTest::newRow("transparent: held 1024 beyond the bottom")
            << "transparent" << QList<int>(250, Qt::Key_Down) << 512.0 << 2048.0 << 32.0 << 0.0;
        QTest::newRow("tile 0: held 1024 beyond the top")
            << "tile 0" << QList<int>(250, Qt::Key_Up) << 512.0 << -1024.0 << 32.0 << 0.0;
    }
    void keysFlyTheCamera() {
        QFETCH(QString, over);
        QFETCH(QList<int>, keys);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, height);
        QFETCH(double, angle);
        TBoxRecorder boxes;
        TForm_Preview* preview = OpenedPreview();
        QVERIFY(preview);
        SelectOver(preview, over);
        Press(preview, keys);
        QCOMPARE(preview->Camera().X + 1.0, x + 1.0); // fuzzy comparison that also holds near 0
        QCOMPARE(preview->Camera().Y + 1.0, y + 1.0);
        QCOMPARE(preview->Camera().Height, height);
        QCOMPARE(preview->Camera().Angle + 1.0, angle + 1.0);
        QCOMPARE(boxes.Boxes.size(), std::size_t(0));
        QVERIFY(ViewDifference(preview, ConsoleColors(Form().Data.Palette)).isEmpty());
    }

    // Every key press draws a new frame and shows it.
    void eachKeyShowsANewFrame() {
        RunCommand(Form(), "Btn_LoadPicture", TrackPicture);
        TForm_Preview* preview = OpenedPreview();
        QVERIFY(preview);
        for (int key :
             {Qt::Key_Up, Qt::Key_Left, Qt::Key_PageUp, Qt::Key_Down, Qt::Key_Right, Qt::Key_PageDown}) {
            const TIndexedPicture before = preview->Frame();
            Press(preview, {key});
            QVERIFY2(!SameFrame(before, preview->Frame()), qPrintable(QKeySequence(key).toString()));
            const QString difference = ViewDifference(preview, ConsoleColors(Form().Data.Palette));
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }

    void scaleIsSelectable_data() {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QSize>("viewSize");
        QTest::newRow("2x") << "2x" << QSize(512, 448);
        QTest::newRow("3x") << "3x" << QSize(768, 672);
    }
    void scaleIsSelectable() {
        QFETCH(QString, scale);
        QFETCH(QSize, viewSize);
        RunCommand(Form(), "Btn_LoadPicture", TrackPicture);
        TForm_Preview* preview = OpenedPreview();
        QVERIFY(preview);
        preview->Combo_Scale->setCurrentIndex(preview->Combo_Scale->findText(scale));
        QCOMPARE(preview->Image_Preview->size(), viewSize);
        // Square blocks of the frame's colours: no smoothing between them.
        const QString difference = ViewDifference(preview, ConsoleColors(Form().Data.Palette));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A palette load recolours the open preview at once: the frame's colour table and what the
    // view shows.
    void paletteLoadRecoloursTheOpenPreview() {
        RunCommand(Form(), "Btn_LoadPicture", TrackPicture);
        TForm_Preview* preview = OpenedPreview();
        QVERIFY(preview);
        const TIndexedPicture before = preview->Frame();
        TMode7Data other;
        for (int n = 0; n < 256; ++n)
            other.Palette[static_cast<std::size_t>(n)] = {static_cast<std::uint8_t>(8 * (n % 32)),
                                                          static_cast<std::uint8_t>(255 - n), 96, 0};
        const std::string path = Folder->Path("palette.bin");
        other.WritePaletteFile(path);
        RunCommand(Form(), "Btn_LoadPalette", path);
        QVERIFY(Form().Data.Palette != before.ColorTable);
        QVERIFY(preview->Frame().ColorTable == Form().Data.Palette);
        QVERIFY(SameFrame(before, preview->Frame())); // the same indices, new colours
        const QString difference = ViewDifference(preview, ConsoleColors(Form().Data.Palette));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // After a VRAM load the open preview shows the new tiles and tilemap, as the converter does
    // from the same file.
    void vramLoadRedrawsTheOpenPreview() {
        TForm_Preview* preview = OpenedPreview();
        QVERIFY(preview);
        Press(preview, {Qt::Key_Up, Qt::Key_Left});
        TMode7Data track;
        QCOMPARE(track.ImportPicture(TrackPicture), TLoadResult::Done);
        const std::string path = Folder->Path("vram.bin");
        track.WriteVRAMFile(path);
        RunCommand(Form(), "Btn_LoadVRAM", path);
        const TConverterFrame expected =
            ConverterFrame(*Folder, {QStringLiteral("--vram"), QString::fromStdString(path)},
                           &preview->Camera(), QStringLiteral("wrap"));
        QVERIFY2(expected.Failure.isEmpty(), qPrintable(expected.Failure));
        const QString difference = FrameDifference(preview->Frame(), expected.Frame);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // "as the console's engine draws it": the frame of preview --engine for the same camera, which
    // flies in the engine's steps and so stays one the console's engine holds exactly.
    void engineFrameMatchesTheConverter_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("over");
        QTest::addColumn<QString>("cliOver");
        QTest::addColumn<double>("angle");
        const QList<int> flown{Qt::Key_Left, Qt::Key_Left, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_Up};
        QTest::newRow("start") << QList<int>{} << "wrap"
                               << "wrap" << 0.0;
        QTest::newRow("turned and flown") << flown << "wrap"
                                          << "wrap" << 360.0 - 2 * Flight::EngineTurnStep;
        QTest::newRow("past the edge, transparent")
            << (QList<int>(70, Qt::Key_Up) << Qt::Key_Right) << "transparent"
            << "transparent" << Flight::EngineTurnStep;
    }
    void engineFrameMatchesTheConverter() {
        QFETCH(QList<int>, keys);
        QFETCH(QString, over);
        QFETCH(QString, cliOver);
        QFETCH(double, angle);
        RunCommand(Form(), "Btn_LoadPicture", TrackPicture);
        TForm_Preview* preview = OpenedPreview();
        QVERIFY(preview);
        SelectOver(preview, over);
        QVERIFY(!preview->EngineFrame());
        preview->Check_Engine->setChecked(true);
        QVERIFY(preview->EngineFrame());
        Press(preview, keys);
        const TMode7Camera camera = preview->Camera();
        QCOMPARE(camera.Angle + 1.0, angle + 1.0);
        QCOMPARE(OnEngineGrid(camera), camera);
        const TConverterFrame expected =
            ConverterFrame(*Folder, {QStringLiteral("--picture"), QString::fromStdString(TrackPicture)},
                           &camera, cliOver, {QStringLiteral("--engine")});
        QVERIFY2(expected.Failure.isEmpty(), qPrintable(expected.Failure));
        const QString difference = FrameDifference(preview->Frame(), expected.Frame);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY(ViewDifference(preview, ConsoleColors(Form().Data.Palette)).isEmpty());

        // Off again: the exact frame of the same camera.
        preview->Check_Engine->setChecked(false);
        TIndexedPicture exact;
        RenderCameraFrame(Form().Data, camera, preview->ScreenOver(), exact);
        QVERIFY(SameFrame(preview->Frame(), exact));
    }

    // The switch is written to the window's own section only once it was used, and a new window
    // starts with it as it was left.
    void engineSwitchIsRememberedOnceUsed() {
        TForm_Preview* preview = OpenedPreview();
        QVERIFY(preview);
        QVERIFY(Window->Settings().SaveToText().find("EngineFrame") == std::string::npos);
        preview->Check_Engine->setChecked(true);
        const std::string settings = Window->Settings().SaveToText();
        QVERIFY2(settings.find("[Form_Preview]\r\nEngineFrame=1\r\n") != std::string::npos, settings.c_str());

        Window.reset();
        Window = std::make_unique<TWindowFixture>(settings);
        QVERIFY(Window->ShowActive());
        TForm_Preview* reopened = OpenedPreview();
        QVERIFY(reopened);
        QVERIFY(reopened->EngineFrame());
        QVERIFY(reopened->Check_Engine->isChecked());
        Press(reopened, {Qt::Key_Right});
        QCOMPARE(reopened->Camera().Angle, Flight::EngineTurnStep);
    }

    // A load while the preview is closed shows when it opens again, where it was left.
    void reopensWhereItWasLeft() {
        TForm_Preview* preview = OpenedPreview();
        QVERIFY(preview);
        Press(preview, {Qt::Key_Up, Qt::Key_Right});
        const TMode7Camera left = preview->Camera();
        preview->close();
        RunCommand(Form(), "Btn_LoadPicture", TrackPicture);
        QCOMPARE(OpenedPreview(), preview);
        QVERIFY(preview->isVisible());
        QCOMPARE(preview->Camera(), left);
        TIndexedPicture expected;
        RenderCameraFrame(Form().Data, left, TScreenOver::Wrap, expected);
        QVERIFY(SameFrame(preview->Frame(), expected));
    }

    // A window of its own, owned by the main window, not modal: the main window's commands go on.
    void isANonModalWindowOfItsOwn() {
        TForm_Preview* preview = OpenedPreview();
        QVERIFY(preview);
        QVERIFY(preview->isWindow());
        QVERIFY(!preview->isModal());
        QCOMPARE(preview->parentWidget(), &Form());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        const TIndexedPicture before = preview->Frame();
        RunCommand(Form(), "Btn_LoadPicture", TrackPicture);
        QVERIFY(Form().Data.TileCount > 0);
        QVERIFY(preview->isVisible());
        QVERIFY(!SameFrame(before, preview->Frame()));
    }

    // Escape closes the preview and nothing else: the main window's own Escape, which ends the
    // program, is not run.
    void escapeClosesThePreviewOnly() {
        TForm_Preview* preview = OpenedPreview();
        QVERIFY(preview);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        const int code = RunLoopWith([&] { QTest::keyClick(preview, Qt::Key_Escape); }, 7);
        QCOMPARE(code, 7); // the loop ran on until the test ended it
        QVERIFY(!preview->isVisible());
        QVERIFY(Form().isVisible());
        QCOMPARE(Window->Settings().SaveToText(), std::string()); // the main window did not close
    }
};

TARNWICK_TEST_MAIN(TestPreview)
#include "preview_test.moc"
