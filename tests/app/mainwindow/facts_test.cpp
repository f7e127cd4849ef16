// Facts where the artist looks: the swatch's tooltip and Ctrl+U's marks, the tile list's tooltip, the
// status bar's own section right of the tile count, and the F1 window of shortcuts.

#include "AppTestMain.h"
#include "BmpBuilder.h"
#include "CommandTable.h"
#include "ImageControl.h"
#include "MapViewLook.h"
#include "ShortcutsWindow.h"
#include "TempDir.h"
#include "WindowFixture.h"

#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QToolTip>
#include <QtTest>
#include <algorithm>
#include <cmath>

namespace {

// 16 x 8, 8 bits: the left cell all index 5 (orange), the right cell all index 9 (dark blue) but
// for one pixel of index 5 at its top left.
std::vector<std::uint8_t> TwoCellPicture() {
    TBmpFile bmp;
    bmp.Width = 16;
    bmp.Height = 8;
    for (int n = 0; n < 16; ++n)
        bmp.Colors.push_back(BmpColor(static_cast<std::uint8_t>(n * 3), static_cast<std::uint8_t>(n * 5),
                                      static_cast<std::uint8_t>(n * 7)));
    bmp.Colors[5] = BmpColor(255, 128, 0);
    bmp.Colors[9] = BmpColor(0, 0, 100);
    bmp.ColorCount = 16;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            bmp.Pixels.push_back(static_cast<std::uint8_t>(x < 8 || (x == 8 && y == 0) ? 5 : 9));
    return BuildBmp(bmp);
}

// A picture of 16 x 8 pixels of index 0 whose 256-colour table spans the colours a mark must stand
// out on: hues at full, half and pale strength, greys, and the bright greens, reds and purples
// that lie near the middle in luminance.
std::vector<std::uint8_t> EveryKindOfColourPicture() {
    TBmpFile bmp;
    bmp.Width = 16;
    bmp.Height = 8;
    const auto hue = [](int step, int strength, int floor) {
        // Six ramps round the colour circle, 8 steps each, between floor and strength.
        const int ramp = step / 8, within = step % 8 * (strength - floor) / 8;
        int channels[3] = {floor, floor, floor};
        const int rising = floor + within, falling = strength - within;
        const int order[6][3] = {{0, 1, 2}, {1, 0, 2}, {1, 2, 0}, {2, 1, 0}, {2, 0, 1}, {0, 2, 1}};
        channels[order[ramp][0]] = strength;
        channels[order[ramp][1]] = ramp % 2 == 0 ? rising : falling;
        return BmpColor(static_cast<std::uint8_t>(channels[0]), static_cast<std::uint8_t>(channels[1]),
                        static_cast<std::uint8_t>(channels[2]));
    };
    for (int n = 0; n < 48; ++n) {
        bmp.Colors.push_back(hue(n, 255, 0));
        bmp.Colors.push_back(hue(n, 140, 0));
        bmp.Colors.push_back(hue(n, 230, 150));
    }
    for (int n = 0; n < 64; ++n) {
        const auto grey = static_cast<std::uint8_t>(n * 255 / 63);
        bmp.Colors.push_back(BmpColor(grey, grey, grey));
    }
    // Bright in light but under half in the weighted sum of the stored values.
    for (int n = 0; n < 48; ++n) {
        const auto level = static_cast<std::uint8_t>(180 + n);
        bmp.Colors.push_back(n % 3 == 0   ? BmpColor(0, level, 0)
                             : n % 3 == 1 ? BmpColor(static_cast<std::uint8_t>(n * 2), level, 0)
                                          : BmpColor(0, level, static_cast<std::uint8_t>(n * 4)));
    }
    bmp.ColorCount = 256;
    bmp.Pixels.assign(16 * 8, 0);
    return BuildBmp(bmp);
}

// The contrast ratio of two colours as screens show them (from their relative luminance in
// linear light): 1 for the same light, 21 for black on white.
double Contrast(QRgb a, QRgb b) {
    const auto luminance = [](QRgb rgb) {
        const auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class TestFacts : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempDir> Folder;
    std::unique_ptr<TWindowFixture> Window;

    TForm_Main& Form() { return *Window->Form; }
    QString TipAt(QWidget* widget, QPoint at) {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
    // The swatch is 96 x 96: each entry a 6 x 6 square, 16 to a row.
    QPoint EntryCentre(int index) { return {index % 16 * 6 + 3, index / 16 * 6 + 3}; }

  private slots:
    void init() {
        Folder = std::make_unique<TTempDir>();
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
    }
    void cleanup() {
        QToolTip::hideText();
        Window.reset();
        Folder.reset();
    }

    void swatchTipTellsEntryColourWordAndUse_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("tip");
        QTest::newRow("used by 65 pixels in 2 tiles")
            << 5
            << "entry 5 ($05)\nred 255, green 128, blue 0\npalette file word $021F\n65 map pixels, 2 tiles";
        QTest::newRow("used by 63 pixels in 1 tile")
            << 9 << "entry 9 ($09)\nred 0, green 0, blue 100\npalette file word $3000\n63 map pixels, 1 tile";
        QTest::newRow("unused") << 15
                                << "entry 15 ($0F)\nred 45, green 75, blue 105\npalette file word $3525\n"
                                   "0 map pixels, 0 tiles";
    }
    void swatchTipTellsEntryColourWordAndUse() {
        QFETCH(int, index);
        QFETCH(QString, tip);
        RunCommand(Form(), "Btn_LoadPicture", Folder->Write("two.bmp", TwoCellPicture()));
        QCOMPARE(TipAt(Form().Image_Palette, EntryCentre(index)), tip);
    }

    void swatchTipFollowsEveryEntry() {
        // Top left is entry 0, bottom right entry 255, whatever the square's size.
        QVERIFY(TipAt(Form().Image_Palette, QPoint(0, 0)).startsWith(QStringLiteral("entry 0 ($00)\n")));
        QVERIFY(TipAt(Form().Image_Palette, QPoint(95, 95)).startsWith(QStringLiteral("entry 255 ($FF)\n")));
        QVERIFY(TipAt(Form().Image_Palette, QPoint(6, 0)).startsWith(QStringLiteral("entry 1 ($01)\n")));
        QVERIFY(TipAt(Form().Image_Palette, QPoint(0, 6)).startsWith(QStringLiteral("entry 16 ($10)\n")));
    }

    void ctrlUMarksTheUnusedEntriesOnly() {
        RunCommand(Form(), "Btn_LoadPicture", Folder->Write("two.bmp", TwoCellPicture()));
        const QImage before = Form().Image_Palette->grab().toImage();
        QTest::keyClick(&Form(), Qt::Key_U, Qt::ControlModifier);
        QVERIFY(Form().Action_UnusedColors->isChecked());
        const QImage marked = Form().Image_Palette->grab().toImage();
        const auto squareChanged = [&](int index) {
            const QPoint corner(index % 16 * 6, index / 16 * 6);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 6; ++x)
                    if (before.pixel(corner + QPoint(x, y)) != marked.pixel(corner + QPoint(x, y)))
                        return true;
            return false;
        };
        const TPaletteFacts& facts = Form().PaletteUse();
        for (int index = 0; index < 256; ++index)
            QVERIFY2(squareChanged(index) == (facts.MapPixels[static_cast<std::size_t>(index)] == 0),
                     qPrintable(QString::number(index)));
        QVERIFY(!squareChanged(5));
        QVERIFY(!squareChanged(9));
        QVERIFY(squareChanged(15));
        QTest::keyClick(&Form(), Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(Form().Image_Palette->grab().toImage(), before);
    }

    // Each mark is drawn in black or white, whichever stands out more on its entry's colour, so that
    // it keeps a contrast of 4.5 to 1 (the usual floor for small text) on any colour.
    void ctrlUMarksStandOutOnEveryColour() {
        RunCommand(Form(), "Btn_LoadPicture", Folder->Write("colours.bmp", EveryKindOfColourPicture()));
        const QImage before = Form().Image_Palette->grab().toImage();
        QTest::keyClick(&Form(), Qt::Key_U, Qt::ControlModifier);
        const QImage marked = Form().Image_Palette->grab().toImage();
        const TPaletteFacts& facts = Form().PaletteUse();
        int checked = 0;
        for (int index = 0; index < 256; ++index) {
            if (facts.MapPixels[static_cast<std::size_t>(index)] != 0) continue;
            const QPoint corner(index % 16 * 6, index / 16 * 6);
            const QRgb entry = before.pixel(corner + QPoint(3, 3));
            int changed = 0;
            double weakest = 21;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 6; ++x) {
                    const QRgb mark = marked.pixel(corner + QPoint(x, y));
                    if (mark == before.pixel(corner + QPoint(x, y))) continue;
                    ++changed;
                    weakest = std::min(weakest, Contrast(mark, entry));
                }
            const QString where =
                QStringLiteral("entry %1 (#%2)").arg(index).arg(entry & 0xFFFFFF, 6, 16, QLatin1Char('0'));
            QVERIFY2(changed > 0, qPrintable(where + QStringLiteral(": no mark")));
            QVERIFY2(weakest >= 4.5, qPrintable(where + QStringLiteral(": contrast %1").arg(weakest)));
            ++checked;
        }
        QVERIFY(checked >= 250);
    }

    void tileListTipTellsCellsAndVRAMWord_data() {
        QTest::addColumn<int>("tile");
        QTest::addColumn<QString>("tip");
        // The scan gives the orange cell tile 0, the blue one tile 1, and the black ground tile 2.
        QTest::newRow("tile 0") << 0 << "tile 0\n1 cell uses it\nVRAM word $0000";
        QTest::newRow("tile 1") << 1 << "tile 1\n1 cell uses it\nVRAM word $0040";
        QTest::newRow("tile 2") << 2 << "tile 2\n16382 cells use it\nVRAM word $0080";
        QTest::newRow("tile 255") << 255 << "tile 255\n0 cells use it\nVRAM word $3FC0";
    }
    void tileListTipTellsCellsAndVRAMWord() {
        QFETCH(int, tile);
        QFETCH(QString, tip);
        RunCommand(Form(), "Btn_LoadPicture", Folder->Write("two.bmp", TwoCellPicture()));
        QListWidget* list = Form().LV_Tiles;
        list->scrollToItem(list->item(tile));
        const QRect row = list->visualItemRect(list->item(tile));
        QCOMPARE(TipAt(list->viewport(), row.center()), tip);
    }

    void statusSectionTellsLostCellsRightOfTheTileCount() {
        auto* simple = Window->Find<QLabel>("SimpleText");
        auto* facts = Window->Find<QLabel>("StatusFacts");
        QVERIFY(simple && facts);
        // At the defaults the status line is the tile count alone.
        RunCommand(Form(), "Btn_LoadPicture", Folder->Write("two.bmp", TwoCellPicture()));
        QCOMPARE(simple->text(), QStringLiteral(" tiles: 3"));
        QVERIFY(!facts->isVisible());

        RunCommand(Form(), "Btn_LoadPicture", Folder->Write("over.bmp", OverflowingPictureBmp()));
        int lost = 0;
        for (int row = 0; row < 128; ++row)
            for (int column = 0; column < 128; ++column)
                lost += OverflowCellIsLost(column, row) ? 1 : 0;
        QCOMPARE(simple->text(), QStringLiteral(" tiles: %1").arg(Form().Data.TileCount));
        QVERIFY(Form().Data.TileCount > 256);
        QVERIFY(facts->isVisible());
        QCOMPARE(facts->text(), QStringLiteral("%1 cells lost their tile - Ctrl+O shows them").arg(lost));
        QVERIFY(facts->geometry().left() >= simple->geometry().right());

        Form().SetFitQuality(QStringLiteral("PSNR 41.2 dB"));
        QTest::keyClick(&Form(), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(facts->text(),
                 QStringLiteral("%1 cells lost their tile - Ctrl+O shows them | zoom 200% | PSNR 41.2 dB")
                     .arg(lost));
        Form().SetFitQuality(QString());
        QTest::keyClick(&Form(), Qt::Key_0, Qt::ControlModifier);
        RunCommand(Form(), "Btn_LoadPicture", Folder->Write("two.bmp", TwoCellPicture()));
        QVERIFY(!facts->isVisible());
    }

    void f1ListsEveryShortcutAndMouseAction() {
        QVERIFY(!Form().Shortcuts());
        QTest::keyClick(&Form(), Qt::Key_F1);
        TForm_Shortcuts* window = Form().Shortcuts();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QString text = window->Label_Shortcuts->text();
        // Every command of the menus, with its keys and the text it has there or F1's own for it.
        for (const TCommandRow& row : CommandTable()) {
            if (*row.Action == '\0' || (row.Help && *row.Help == '\0')) continue;
            const QAction* action = Form().Command(row.Action);
            QVERIFY2(action, row.Action);
            for (const QKeySequence& keys : action->shortcuts())
                QVERIFY2(text.contains(keys.toString(QKeySequence::NativeText).toHtmlEscaped()), row.Action);
            const QString said = row.Help ? QString::fromUtf8(row.Help) : action->text();
            QVERIFY2(text.contains(said.toHtmlEscaped()), row.Action);
        }
        for (const char* menu : {"File", "View", "Tools", "Help"})
            QVERIFY2(text.contains(QLatin1String(menu)), menu);
        for (const char* words : {"Alt+L", "Escape", "Ctrl+wheel", "drag", "Page Up", "Home, End", "Drop",
                                  "Ctrl+E", "palette PNG"})
            QVERIFY2(text.contains(QLatin1String(words)), words);
        // Escape closes this window and leaves the program running.
        QApplication::setActiveWindow(window);
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        QVERIFY(Form().isVisible());
    }
};

TARNWICK_TEST_MAIN(TestFacts)
#include "facts_test.moc"
