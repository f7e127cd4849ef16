// Faults found in the window by using it as an artist would, each checked through the real widgets:
// Space on a focused button in a tool, undo in the editors' own windows, the map moving under the
// pointer when the tool bar comes, the preview falling behind the main window, the F1 window taller
// than the screen and without the tools' keys.

#include "AppTestMain.h"
#include "ColourEditor.h"
#include "CommandHarness.h"
#include "ImageControl.h"
#include "MapEditor.h"
#include "ShortcutsWindow.h"
#include "TileEditor.h"
#include "WindowFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QWindow>
#include <QtTest>

class TestWindowDefects : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;

    TForm_Main& Form() { return *Window->Form; }
    TMapEditor& Editor() { return *Form().Editor(); }

  private slots:
    void init() {
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
    }
    void cleanup() { Window.reset(); }

    // Was: Alt+S, Tab, Space opened no save dialog while the brush was chosen.
    void spaceOnAFocusedButtonPressesItInATool() {
        Form().Image_Tilemap->setFocus();
        QTest::keyClick(Form().Image_Tilemap, Qt::Key_B);
        QCOMPARE(Editor().Tool(), TToolKind::Brush);
        TDialogScript dialogs;
        auto* button = Window->Find<QPushButton>("Btn_SaveVRAM");
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(dialogs.Seen.size(), std::size_t(1));
        QCOMPARE(dialogs.Seen[0].Name, std::string("Dlg_SaveVRAM"));
        QCOMPARE(Editor().Tool(), TToolKind::Brush);
    }

    // Was: Ctrl+Z and Ctrl+Y did nothing in the tile and colour editors' windows.
    void undoAndRedoInTheEditorsWindows_data() {
        QTest::addColumn<bool>("colour");
        QTest::newRow("tile editor") << false;
        QTest::newRow("colour editor") << true;
    }
    void undoAndRedoInTheEditorsWindows() {
        QFETCH(bool, colour);
        const TMode7Data before = Form().Data;
        QWidget* editor = nullptr;
        if (colour) {
            Editor().OpenColourEditor(5);
            editor = Editor().ColourEditor();
            Editor().ApplyEdit(SetPaletteColour(Form().Data, 5, 0x03e0));
        } else {
            Editor().OpenTileEditor(1);
            editor = Editor().TileEditor();
            Editor().ApplyEdit(SetTilePixel(Form().Data, 1, 2, 3, 9));
        }
        const TMode7Data after = Form().Data;
        QApplication::setActiveWindow(editor);
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Form().Data.Tiles, before.Tiles);
        QVERIFY(Form().Data.Palette[5].Green == before.Palette[5].Green);
        QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Form().Data.Tiles, after.Tiles);
        QVERIFY(Form().Data.Palette[5].Green == after.Palette[5].Green);
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!Editor().History().NextRedo());
    }

    // Was: the map moved 28 pixels down under a still pointer.
    void theMapKeepsItsPlaceWhenTheToolBarComes_data() {
        QTest::addColumn<QPoint>("scroll");
        QTest::newRow("top left") << QPoint(0, 0);
        QTest::newRow("scrolled") << QPoint(120, 200);
        // The scroll bars clamp it to their ends.
        QTest::newRow("bottom right") << QPoint(1 << 20, 1 << 20);
    }
    void theMapKeepsItsPlaceWhenTheToolBarComes() {
        QFETCH(QPoint, scroll);
        Window->ScrollTo(scroll);
        QApplication::processEvents();
        const QPoint before = Form().Image_Tilemap->mapToGlobal(QPoint(0, 0));
        Form().Image_Tilemap->setFocus();
        QTest::keyClick(Form().Image_Tilemap, Qt::Key_B);
        QApplication::processEvents();
        QVERIFY(Editor().ToolBar->isVisible());
        QCOMPARE(Form().Image_Tilemap->mapToGlobal(QPoint(0, 0)), before);
    }

    // Was: a window of its own that the main window covered.
    void thePreviewStaysAboveTheMainWindow() {
        TForm_Preview* preview = Window->OpenActivePreview();
        QVERIFY(preview);
        QCOMPARE(preview->windowType(), Qt::Dialog);
        QVERIFY(preview->windowHandle());
        QCOMPARE(preview->windowHandle()->transientParent(), Form().windowHandle());
    }

    // Was: 1,518 pixels high on a screen of 1,000, and no key beside the tools.
    void theShortcutsWindowFitsTheScreenAndListsTheToolKeys() {
        QTest::keyClick(&Form(), Qt::Key_F1);
        TForm_Shortcuts* shortcuts = Form().Shortcuts();
        QVERIFY(shortcuts && shortcuts->isVisible());
        const QRect free = shortcuts->screen()->availableGeometry();
        QVERIFY2(shortcuts->frameGeometry().height() <= free.height(),
                 qPrintable(QString::number(shortcuts->frameGeometry().height())));
        // The whole list is there to scroll to.
        auto* scroll = shortcuts->findChild<QScrollArea*>(QStringLiteral("ScrollBox_Shortcuts"));
        QVERIFY(scroll);
        if (shortcuts->Label_Shortcuts->height() > scroll->viewport()->height())
            QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        const QString text = shortcuts->Label_Shortcuts->text();
        for (const char* row :
             {"<b>B</b></td><td>brush", "<b>R</b></td><td>rectangle", "<b>F</b></td><td>fill",
              "<b>S</b></td><td>select", "<b>V or Escape</b></td><td>view"})
            QVERIFY2(text.contains(QString::fromLatin1(row)), row);
    }
};

TARNWICK_TEST_MAIN(TestWindowDefects)
#include "window_defects_test.moc"
