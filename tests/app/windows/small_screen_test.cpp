// On a small screen (or a large scale factor) neither window opens larger than the screen's
// available area: the main window shrinks to it with everything in reach, the preview takes the
// largest scale that fits, down to 1x. ctest runs this program on several offscreen screens (see
// tests/app/CMakeLists.txt); it reads the screen it is given.

#include "AppTestMain.h"
#include "ImageControl.h"
#include "MapViewLook.h"
#include "UForm_Preview.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QtTest>

namespace {

const std::string Track = TARNWICK_SAMPLES_DIR "/track.bmp";

QRect Available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Whether the widget shows whole inside its window's client area.
bool ShownWhole(const QWidget* widget) {
    const QRect inWindow(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    return widget->isVisible() && !widget->size().isEmpty() && widget->window()->rect().contains(inWindow);
}

} // namespace

class TestSmallScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;

    // Shown, and past the time in which the window system may still move or frame it.
    bool Settled() {
        if (!Window->ShowActive()) return false;
        QTest::qWait(TForm_Main::SettleMilliseconds + 200);
        return true;
    }

  private slots:
    void init() { Window = std::make_unique<TWindowFixture>(); }
    void cleanup() { Window.reset(); }

    void mainWindowFitsWithEverythingInReach() {
        QVERIFY(Settled());
        TForm_Main& form = *Window->Form;
        QVERIFY2(Available().contains(form.frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                                .arg(form.frameGeometry().x())
                                .arg(form.frameGeometry().y())
                                .arg(form.frameGeometry().width())
                                .arg(form.frameGeometry().height())
                                .arg(Available().width())
                                .arg(Available().height())));
        for (const char* name : {"Btn_LoadPicture", "Btn_LoadVRAM", "Btn_LoadTilemap", "Btn_LoadPalette",
                                 "Btn_SaveVRAM", "Btn_SaveTilemap", "Btn_SavePalette"}) {
            auto* button = Window->Find<QPushButton>(name);
            QVERIFY2(button && ShownWhole(button), name);
        }
        QVERIFY(ShownWhole(form.StatusBar));
        QVERIFY(ShownWhole(form.Image_Palette));
        QVERIFY(ShownWhole(form.ScrollBox));
        // The tile list may be short, but shows at least a row to scroll.
        QVERIFY(ShownWhole(form.LV_Tiles));
        QVERIFY(form.LV_Tiles->viewport()->height() >= 16);
    }

    void previewOpensAtTheLargestScaleThatFits() {
        QVERIFY(Settled());
        RunCommand(*Window->Form, "Btn_LoadPicture", Track);
        TForm_Preview* preview = Window->OpenActivePreview();
        QVERIFY(preview);
        QTest::qWait(200);
        const QRect available = Available();
        QVERIFY2(available.contains(preview->frameGeometry()),
                 qPrintable(QStringLiteral("preview %1x%2 at scale %3 on %4x%5")
                                .arg(preview->frameGeometry().width())
                                .arg(preview->frameGeometry().height())
                                .arg(preview->Scale())
                                .arg(available.width())
                                .arg(available.height())));
        const int scale = preview->Scale();
        QVERIFY(scale >= 1 && scale <= 2); // 2x is where it starts
        if (scale == 2) return;
        // One step larger would not have fitted.
        const QSize frame = preview->frameGeometry().size() - preview->size();
        preview->Combo_Scale->setCurrentIndex(preview->Combo_Scale->findData(scale + 1));
        const QSize larger = preview->sizeHint() + frame;
        QVERIFY2(larger.width() > available.width() || larger.height() > available.height(),
                 qPrintable(QStringLiteral("%1x%2 would fit").arg(larger.width()).arg(larger.height())));
    }
};

TARNWICK_TEST_MAIN(TestSmallScreen)
#include "small_screen_test.moc"
