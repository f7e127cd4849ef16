// Ctrl+E in the Mode 7 preview: the frame as PNG or BMP and the camera's HDMA tables in the format of
// the chosen filter, both dialogs remembered in the preview's own settings section once used.

#include "AppTestMain.h"
#include "BmpWriter.h"
#include "CommandHarness.h"
#include "HdmaFormats.h"
#include "ImageControl.h"
#include "MapViewLook.h"
#include "PngWriter.h"
#include "SourceText.h"
#include "TempDir.h"
#include "UForm_Preview.h"
#include "UShared.h"
#include "WindowFixture.h"

#include <QtTest>

class TestPreviewExport : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TTempDir> Folder;

  private slots:
    void init() {
        Folder = std::make_unique<TTempDir>();
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
        RunCommand(*Window->Form, "Btn_LoadPicture", TARNWICK_SAMPLES_DIR "/track.bmp");
    }
    void cleanup() {
        Window.reset();
        Folder.reset();
    }

    void writesFrameAndTablesAsChosen_data() {
        QTest::addColumn<QString>("frameAnswer");
        QTest::addColumn<int>("frameFilter");
        QTest::addColumn<QString>("frameFile");
        QTest::addColumn<bool>("png");
        QTest::addColumn<QString>("tablesAnswer");
        QTest::addColumn<int>("tablesFilter");
        QTest::addColumn<QString>("tablesFile");
        QTest::addColumn<int>("format");

        QTest::newRow("png and ca65 by filter")
            << "shot" << 1 << "shot.png" << true << "track" << 2 << "track.s" << int(THdmaFormat::Ca65);
        QTest::newRow("bmp and C by filter")
            << "shot" << 2 << "shot.bmp" << false << "t" << 4 << "t.c" << int(THdmaFormat::C);
        QTest::newRow("the name's ending wins")
            << "a.PNG" << 2 << "a.PNG" << true << "m.hdma" << 5 << "m.hdma" << int(THdmaFormat::Hdma);
        QTest::newRow("bmp by its name and wla")
            << "b.bmp" << 1 << "b.bmp" << false << "w" << 3 << "w.asm" << int(THdmaFormat::Wla);
        QTest::newRow("raw words") << "c.png" << 1 << "c.png" << true << "r" << 5 << "r.bin"
                                   << int(THdmaFormat::Raw);
    }

    void writesFrameAndTablesAsChosen() {
        QFETCH(QString, frameAnswer);
        QFETCH(int, frameFilter);
        QFETCH(QString, frameFile);
        QFETCH(bool, png);
        QFETCH(QString, tablesAnswer);
        QFETCH(int, tablesFilter);
        QFETCH(QString, tablesFile);
        QFETCH(int, format);

        TForm_Preview* preview = Window->OpenActivePreview();
        QVERIFY(preview);
        QTest::keyClick(preview, Qt::Key_Left); // a camera of its own, not the starting one
        QTest::keyClick(preview, Qt::Key_Up);
        TDialogScript script;
        script.Choose(Folder->Path(qPrintable(frameAnswer)), frameFilter);
        script.Choose(Folder->Path(qPrintable(tablesAnswer)), tablesFilter);
        QTest::keyClick(preview, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(script.Seen.size(), std::size_t(2));

        const TIndexedPicture& frame = preview->Frame();
        QVERIFY(Folder->Read(Folder->Path(qPrintable(frameFile))) ==
                (png ? EncodePng8(frame) : EncodeBmp8(frame)));
        const std::string tablesPath = Folder->Path(qPrintable(tablesFile));
        const THdmaSet set{{CameraLines(preview->Camera()).Lines}, false, preview->ScreenOver()};
        QVERIFY(Folder->Read(tablesPath) ==
                EncodeHdmaSet(set, THdmaFormat(format), SourceSymbol(tablesPath)));
    }

    // Nothing is written to the settings until an export is confirmed; then the dialog's folder, name
    // and filter are kept in the preview's section, and the next window opens the dialog there.
    void dialogIsRememberedInThePreviewsOwnSection() {
        TForm_Preview* preview = Window->OpenActivePreview();
        QVERIFY(preview);
        auto cancelled = std::make_unique<TDialogScript>();
        QTest::keyClick(preview, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(cancelled->Seen.size(), std::size_t(2)); // cancelling the frame still offers the tables
        QCOMPARE(Window->Settings().SaveToText(), std::string());
        QVERIFY(Folder->Names().empty());

        cancelled.reset();
        auto confirmed = std::make_unique<TDialogScript>();
        confirmed->Choose(Folder->Path("kept.bmp"), 2);
        confirmed->Cancel();
        QTest::keyClick(preview, Qt::Key_E, Qt::ControlModifier);
        const std::string settings = Window->Settings().SaveToText();
        QVERIFY2(settings.find("[Form_Preview]") != std::string::npos, settings.c_str());
        QVERIFY2(settings.find("Dlg_ExportFrame.FileName=kept.bmp") != std::string::npos, settings.c_str());
        QVERIFY2(settings.find("Dlg_ExportFrame.FilterIndex=2") != std::string::npos, settings.c_str());
        QVERIFY2(settings.find("Dlg_ExportHdma") == std::string::npos, settings.c_str());
        const std::string saved = Window->Settings().SaveToText();

        confirmed.reset();
        Window.reset();
        Window = std::make_unique<TWindowFixture>(saved);
        QVERIFY(Window->ShowActive());
        TForm_Preview* again = Window->OpenActivePreview();
        QVERIFY(again);
        TDialogScript reopened;
        QTest::keyClick(again, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(reopened.Seen.size(), std::size_t(2));
        QCOMPARE(reopened.Seen[0].FileName, std::string("kept.bmp"));
        QCOMPARE(reopened.Seen[0].FilterIndex, 2);
        QCOMPARE(QDir(QString::fromStdString(reopened.Seen[0].InitialDir)).canonicalPath(),
                 QDir(QString::fromStdString(Folder->Root())).canonicalPath());
    }
};

TARNWICK_TEST_MAIN(TestPreviewExport)
#include "preview_export_test.moc"
