// Fitting from the window: Ctrl+F with a scripted file dialog, the workspace taking exactly the
// core's result, the quality section of the status bar, the settings section written only after
// use, and a failing or cancelled fit changing nothing.

#include "AppTestMain.h"
#include "BmpBuilder.h"
#include "CommandHarness.h"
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
#include <cstring>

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
        QVERIFY2(Label("FitQualityText").endsWith(QStringLiteral("offset: 5 2 ")), qPrintable(Label("FitQualityText")));
        QVERIFY(Form().close());
        const std::string text = Window->Settings().SaveToText();
        QVERIFY2(text.find("Align=auto") != std::string::npos, text.c_str());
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
