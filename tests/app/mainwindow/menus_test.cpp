// The menu bar made from the command table, the title that names what is open and marks unsaved
// work, and the question before quitting with unsaved work.

#include "AppTestMain.h"
#include "CommandHarness.h"
#include "CommandTable.h"
#include "TempDir.h"
#include "WindowFiles.h"
#include "WindowFixture.h"
#include "WindowPlace.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <functional>

namespace {

// Zeros are enough here, because the tests go by the length: 512 bytes load as a palette, 65536 as
// VRAM, and 100 are refused as a palette.
std::vector<std::uint8_t> Bytes(std::size_t count) {
    return std::vector<std::uint8_t>(count, 0);
}

// Runs the message loop until action ends it, or gives -1 after a second.
int RunLoopWith(const std::function<void()>& action) {
    // Queued rather than called, so that the action runs inside the loop. A quit asked for before
    // exec() starts would have no loop to end.
    QTimer::singleShot(0, action);
    // Stopped with the loop, so that it cannot end the next one.
    QTimer limit;
    limit.setSingleShot(true);
    // The code -1 tells a loop that ran out of time from one ended by quitting, which gives 0.
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    limit.start(1000);
    return QApplication::exec();
}

// The title is compared with its ampersand, as in "T&ools". Bar entries without a menu are passed
// over, and the result is null when no title matches.
QMenu* MenuTitled(QMenuBar* bar, const QString& title) {
    for (QAction* action : bar->actions())
        if (action->menu() && action->menu()->title() == title) return action->menu();
    return nullptr;
}

} // namespace

// The tests work the window through its buttons, commands and keys. Scripted dialogs and recorded
// boxes stand in for the user, so each script is set up before the click or key that opens the
// dialog.
class TestMenus : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TTempDir> Folder;

    TForm_Main& Form() { return *Window->Form; }

    // Presses a load or save button and answers its dialog with path. The script must exist before
    // the click, because the dialog runs within it. For a load the file has to be written first,
    // which callers do in the argument itself.
    void Load(const char* button, const std::string& path) {
        TDialogScript dialogs;
        dialogs.Choose(path);
        QTest::mouseClick(Window->Find<QPushButton>(button), Qt::LeftButton);
    }

  private slots:
    void init() {
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
        Folder = std::make_unique<TTempDir>();
    }
    void cleanup() {
        Window.reset();
        Folder.reset();
    }

    // Compares both ways round: each named row must have its command with the right keys, and each
    // menu must show exactly those commands and no others.
    void menusFollowTheCommandTable() {
        QMenuBar* bar = Form().menuBar();
        QStringList titles;
        for (QAction* action : bar->actions())
            titles << action->text();
        QCOMPARE(titles, QStringList({"&File", "&Edit", "&View", "T&ools", "&Help"}));
        // Every row has its command, in its menu, in the table's order, with the row's keys.
        QMap<QString, QList<QAction*>> expected;
        for (const TCommandRow& row : CommandTable()) {
            // A row with an empty action name has no command to look up.
            if (*row.Action == '\0') continue;
            QAction* action = Form().Command(row.Action);
            QVERIFY2(action, row.Action);
            const QString keys = QString::fromLatin1(row.Keys);
            // The empty case is handled apart because listFromString gives a list holding one
            // empty sequence for an empty text, which does not equal the empty list of an action
            // without keys.
            QCOMPARE(action->shortcuts(),
                     keys.isEmpty() ? QList<QKeySequence>()
                                    : QKeySequence::listFromString(keys, QKeySequence::PortableText));
            QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
            // The row's menu name is the key, ampersand included, so it has to be spelled as the
            // bar spells it. Rows are appended in table order, which is the order the menu is then
            // held to.
            expected[QString::fromLatin1(row.Menu)] << action;
        }
        for (const QString& title : titles) {
            QMenu* menu = MenuTitled(bar, title);
            QVERIFY(menu);
            // Separators are left out, so their places are not checked, only the order of the
            // commands around them.
            QList<QAction*> shown;
            for (QAction* action : menu->actions())
                if (!action->isSeparator()) shown << action;
            QCOMPARE(shown, expected.value(title));
        }
    }

    // When two actions in one window share a key, Qt reports it as ambiguous and triggers neither,
    // so a duplicate would disable both commands. The failure message gives the key and the action
    // that had it first.
    void noKeyIsTakenTwice() {
        QMap<QString, QString> owner;
        for (QAction* action : Form().actions())
            for (const QKeySequence& keys : action->shortcuts()) {
                const QString text = keys.toString(QKeySequence::PortableText);
                QVERIFY2(!owner.contains(text), qPrintable(text + " " + owner.value(text)));
                owner[text] = action->objectName();
            }
        // The menus' mnemonics leave Alt+T, Alt+L and Alt+S to the window's groups.
        for (QAction* action : Form().menuBar()->actions()) {
            // The letter after the ampersand makes the key: "&File" gives Alt+F, and "T&ools"
            // gives Alt+O, which keeps clear of Alt+T.
            const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
            for (const char* taken : {"Alt+T", "Alt+L", "Alt+S"})
                QVERIFY2(mnemonic != QKeySequence(QString::fromLatin1(taken)), qPrintable(action->text()));
        }
    }

    void menuCommandsRunTheButtonsCommands_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("load picture") << "Action_LoadPicture"
                                      << "Dlg_LoadPicture";
        QTest::newRow("load VRAM") << "Action_LoadVRAM"
                                   << "Dlg_LoadVRAM";
        QTest::newRow("load tilemap") << "Action_LoadTilemap"
                                      << "Dlg_LoadTilemap";
        QTest::newRow("load palette") << "Action_LoadPalette"
                                      << "Dlg_LoadPalette";
        QTest::newRow("save VRAM") << "Action_SaveVRAM"
                                   << "Dlg_SaveVRAM";
        QTest::newRow("save tilemap") << "Action_SaveTilemap"
                                      << "Dlg_SaveTilemap";
        QTest::newRow("save palette") << "Action_SavePalette"
                                      << "Dlg_SavePalette";
    }

    void menuCommandsRunTheButtonsCommands() {
        QFETCH(QString, action);
        QFETCH(QString, dialog);
        TDialogScript dialogs;
        // Cancelling means that no file is needed and nothing is loaded or saved; it is enough
        // that the right dialog was opened, and only once.
        dialogs.Cancel();
        Form().Command(action.toLatin1().constData())->trigger();
        QCOMPARE(dialogs.Seen.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(dialogs.Seen[0].Name), dialog);
    }

    // The title lists the picture, then the VRAM, then the palette, whatever the order of loading.
    // Here game.vram is loaded after dawn.pal and still stands before it.
    void titleNamesWhatIsOpen() {
        QCOMPARE(Form().windowTitle(), QStringLiteral("tarnwick v1.0"));
        Load("Btn_LoadPicture", Folder->Write("track.bmp", SquaresBmp(80)));
        QCOMPARE(Form().windowTitle(), QStringLiteral("track.bmp - tarnwick v1.0"));
        Load("Btn_LoadPalette", Folder->Write("dusk.pal", Bytes(512)));
        QCOMPARE(Form().windowTitle(), QStringLiteral("track.bmp, dusk.pal - tarnwick v1.0"));
        // A second palette takes the first one's place; a picture replaces every name.
        Load("Btn_LoadPalette", Folder->Write("dawn.pal", Bytes(512)));
        QCOMPARE(Form().windowTitle(), QStringLiteral("track.bmp, dawn.pal - tarnwick v1.0"));
        Load("Btn_LoadVRAM", Folder->Write("game.vram", Bytes(65536)));
        QCOMPARE(Form().windowTitle(), QStringLiteral("track.bmp, game.vram, dawn.pal - tarnwick v1.0"));
        Load("Btn_LoadPicture", Folder->Write("other.bmp", SquaresBmp(80)));
        QCOMPARE(Form().windowTitle(), QStringLiteral("other.bmp - tarnwick v1.0"));
    }

    void refusedLoadKeepsTheTitle() {
        TBoxRecorder boxes;
        Load("Btn_LoadPicture", Folder->Write("track.bmp", SquaresBmp(80)));
        // At 100 bytes this is too short for a palette. The load ends in one box, and the name of
        // the refused file must not join the title.
        Load("Btn_LoadPalette", Folder->Write("short.pal", Bytes(100)));
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QCOMPARE(Form().windowTitle(), QStringLiteral("track.bmp - tarnwick v1.0"));
    }

    // The mark goes once both the VRAM and the palette have been saved, in either order. Saving
    // the tilemap does not stand in for the VRAM.
    void savingVramAndPaletteClearsTheMark_data() {
        QTest::addColumn<QStringList>("saves");
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("nothing saved") << QStringList{} << true;
        QTest::newRow("VRAM alone") << QStringList{"Btn_SaveVRAM"} << true;
        QTest::newRow("palette alone") << QStringList{"Btn_SavePalette"} << true;
        QTest::newRow("tilemap and palette") << QStringList{"Btn_SaveTilemap", "Btn_SavePalette"} << true;
        QTest::newRow("VRAM and palette") << QStringList{"Btn_SaveVRAM", "Btn_SavePalette"} << false;
        QTest::newRow("palette and VRAM") << QStringList{"Btn_SavePalette", "Btn_SaveVRAM"} << false;
    }

    void savingVramAndPaletteClearsTheMark() {
        QFETCH(QStringList, saves);
        QFETCH(bool, unsaved);
        Load("Btn_LoadPicture", Folder->Write("track.bmp", SquaresBmp(80)));
        // A save before the change does not count for it.
        Load("Btn_SaveVRAM", Folder->Path("early.bin"));
        // The spy starts after the loads and the early save, so it counts just the signals from
        // MarkUnsaved onwards.
        QSignalSpy changes(&Form(), &TForm_Main::UnsavedChanged);
        // Both saves have to follow this call. The row "palette alone" is the one that would lose
        // its mark if the early VRAM save still counted.
        Form().MarkUnsaved();
        QCOMPARE(Form().windowTitle(), QStringLiteral("*track.bmp - tarnwick v1.0"));
        for (const QString& button : saves)
            Load(button.toLatin1().constData(), Folder->Path(button.toStdString() + ".bin"));
        QCOMPARE(Form().HasUnsavedWork(), unsaved);
        QCOMPARE(Form().windowTitle(), QStringLiteral("%1track.bmp - tarnwick v1.0").arg(unsaved ? "*" : ""));
        // One signal when the mark is set and a second when it is cleared. A save that leaves the
        // other half unsaved sends none.
        QCOMPARE(changes.count(), unsaved ? 1 : 2);
    }

    void cancelledSaveKeepsTheMark() {
        Form().MarkUnsaved();
        TDialogScript dialogs;
        // The answers are used in order: the VRAM dialog is cancelled and the palette dialog gets
        // its path. One real save out of two must leave the mark.
        dialogs.Cancel();
        dialogs.Choose(Folder->Path("palette.bin"));
        Form().Command("Action_SaveVRAM")->trigger();
        Form().Command("Action_SavePalette")->trigger();
        QVERIFY(Form().HasUnsavedWork());
        QCOMPARE(Form().windowTitle(), QStringLiteral("*tarnwick v1.0"));
    }

    void pictureLoadClearsTheMark() {
        Form().MarkUnsaved();
        // Each load asks about the unsaved work first, and is told to discard it.
        TBoxRecorder boxes;
        // No is the answer behind the Discard button, so both loads go ahead. The palette load
        // replaces only part of the workspace and the mark stays; the picture load replaces it all
        // and the mark goes.
        boxes.Answers = {ModalResult::No, ModalResult::No};
        Load("Btn_LoadPalette", Folder->Write("a.pal", Bytes(512)));
        QVERIFY(Form().HasUnsavedWork());
        Load("Btn_LoadPicture", Folder->Write("track.bmp", SquaresBmp(80)));
        QVERIFY(!Form().HasUnsavedWork());
        QCOMPARE(boxes.Boxes.size(), std::size_t(2));
    }

    void escapeWithoutUnsavedWorkQuitsAtOnce() {
        TBoxRecorder boxes;
        // The key goes to the tile list, a child of the window, so Escape has to work from there
        // too. The code 0 shows that the application quit before the time limit.
        const int code = RunLoopWith([&] { QTest::keyClick(Form().LV_Tiles, Qt::Key_Escape); });
        QCOMPARE(code, 0);
        QCOMPARE(boxes.Boxes.size(), std::size_t(0));
    }

    // Four answers for each of the two ways out, so eight rows. The answer is cast to int because
    // a value streamed into a row must have exactly the type of its column.
    void unsavedWorkIsAskedAbout_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("dialogsAnswered"); // confirmed save dialogs, of two
        QTest::addColumn<bool>("quits");
        for (const bool escape : {true, false}) {
            const char* way = escape ? "Escape" : "close box";
            QTest::addRow("%s, discard", way) << escape << int(ModalResult::No) << 0 << true;
            QTest::addRow("%s, cancel", way) << escape << int(ModalResult::Cancel) << 0 << false;
            QTest::addRow("%s, save both", way) << escape << int(ModalResult::Yes) << 2 << true;
            QTest::addRow("%s, save VRAM, palette cancelled", way)
                << escape << int(ModalResult::Yes) << 1 << false;
        }
    }

    void unsavedWorkIsAskedAbout() {
        QFETCH(bool, byEscape);
        QFETCH(int, answer);
        QFETCH(int, dialogsAnswered);
        QFETCH(bool, quits);
        Form().MarkUnsaved();
        TBoxRecorder boxes;
        boxes.Answers = {static_cast<std::uint16_t>(answer)};
        TDialogScript dialogs;
        // With one path scripted, the VRAM save is confirmed and the palette dialog finds no
        // answer left, which counts as cancelled. With none scripted, no dialog may open at all.
        if (dialogsAnswered >= 1) dialogs.Choose(Folder->Path("vram.bin"));
        if (dialogsAnswered >= 2) dialogs.Choose(Folder->Path("palette.bin"));

        // Escape ends the application's loop, while close() says itself whether the window closed.
        // In the Escape rows that do not quit, the loop runs until the limit gives -1, so each
        // takes about a second.
        bool ended = false;
        if (byEscape)
            ended = RunLoopWith([&] { QTest::keyClick(Form().LV_Tiles, Qt::Key_Escape); }) == 0;
        else
            ended = Form().close();

        QCOMPARE(ended, quits);
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QCOMPARE(boxes.Boxes[0].Kind, TMsgDlgType::Confirmation);
        QCOMPARE(boxes.Boxes[0].YesText, QStringLiteral("Save"));
        QCOMPARE(boxes.Boxes[0].NoText, QStringLiteral("Discard"));
        QCOMPARE(boxes.Boxes[0].Buttons,
                 std::uint16_t(MsgDlgButton::Yes | MsgDlgButton::No | MsgDlgButton::Cancel));
        // Save runs the VRAM save, then the palette save.
        QCOMPARE(dialogs.Seen.size(), std::size_t(answer == ModalResult::Yes ? 2 : 0));
        if (answer == ModalResult::Yes) {
            QCOMPARE(dialogs.Seen[0].Name, std::string("Dlg_SaveVRAM"));
            QCOMPARE(dialogs.Seen[1].Name, std::string("Dlg_SavePalette"));
            QCOMPARE(Folder->Read("vram.bin").size(), std::size_t(65536));
        }
        // Discarding quits without saving: the work stays marked to the end.
        QCOMPARE(Form().HasUnsavedWork(), dialogsAnswered != 2);
        QCOMPARE(Form().HasUnsavedWork(), Form().windowTitle().startsWith(QLatin1Char('*')));
    }

    void terminationClosesWithoutAsking() {
        Form().MarkUnsaved();
        TBoxRecorder boxes;
        // The close must go through although work is marked unsaved, with no box raised and the
        // window hidden on return.
        Form().CloseWithoutQuestion();
        QVERIFY(!Form().isVisible());
        QCOMPARE(boxes.Boxes.size(), std::size_t(0));
    }

    void f1IsPlacedBesideTheWindow() {
        QTest::keyClick(&Form(), Qt::Key_F1);
        QWidget* shortcuts = Form().Shortcuts();
        QVERIFY(shortcuts);
        // The size and the place are read once the window is really on screen, since they may
        // still change before that.
        QVERIFY(QTest::qWaitForWindowExposed(shortcuts));
        // Beside the window where the screen has room, else over its middle; never at the corner.
        const QRect available = Form().screen()->availableGeometry();
        // The expected place is worked out from the actual sizes and the actual screen, so the
        // test does not depend on the display it runs on.
        QCOMPARE(shortcuts->pos(), PlaceBeside(Form().frameGeometry(), shortcuts->size(), available));
    }
};

TARNWICK_TEST_MAIN(TestMenus)
#include "menus_test.moc"
