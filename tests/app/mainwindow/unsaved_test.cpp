// Every load that would replace unsaved work asks first, with the question of quitting: Save runs
// the VRAM and palette saves and then loads, Discard loads, Cancel leaves everything as it was.
// Without unsaved work nothing is asked and the load goes on as it always did.

#include "AppTestMain.h"
#include "CommandHarness.h"
#include "MapEditor.h"
#include "Mode7Formats.h"
#include "TempDir.h"
#include "WindowFiles.h"
#include "WindowFixture.h"

#include <QAction>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// How the load is started.
enum class TWay {
    PictureButton,
    VRAMButton,
    TilemapButton,
    PaletteButton,
    Fit,
    Recent,
    Drop,
    DropTwo,
    F5,
    ChangeOnDisk
};
// The answer to the question; None: the workspace holds no unsaved work.
enum class TAnswer { None, Save, Discard, Cancel };

} // namespace

Q_DECLARE_METATYPE(TWay)
Q_DECLARE_METATYPE(TAnswer)

class TestUnsaved : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TTempDir> Folder;

    TForm_Main& Form() { return *Window->Form; }
    std::uint8_t SquareShade() const { return Window->Form->Data.Palette[1].Red; }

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

    void loadsAskBeforeReplacingUnsavedWork_data() {
        QTest::addColumn<TWay>("way");
        QTest::addColumn<QString>("doing");
        const struct {
            const char* Name;
            TWay Way;
            const char* Doing;
        } ways[] = {
            {"picture button", TWay::PictureButton, "loading a picture"},
            {"VRAM button", TWay::VRAMButton, "loading a VRAM image"},
            {"tilemap button", TWay::TilemapButton, "loading a tilemap"},
            {"palette button", TWay::PaletteButton, "loading a palette"},
            {"fit", TWay::Fit, "fitting a picture"},
            {"recent list", TWay::Recent, "loading next.bmp"},
            {"drop", TWay::Drop, "loading next.bmp"},
            {"drop of two files", TWay::DropTwo, "loading the dropped files"},
            {"F5", TWay::F5, "loading track.bmp again"},
            {"change on disk", TWay::ChangeOnDisk, "loading it again"},
        };
        QTest::addColumn<TAnswer>("answer");
        const struct {
            const char* Name;
            TAnswer Answer;
        } answers[] = {{"no unsaved work", TAnswer::None},
                       {"save", TAnswer::Save},
                       {"discard", TAnswer::Discard},
                       {"cancel", TAnswer::Cancel}};
        for (const auto& way : ways)
            for (const auto& answer : answers)
                QTest::addRow("%s, %s", way.Name, answer.Name)
                    << way.Way << QString::fromLatin1(way.Doing) << answer.Answer;
    }

    void loadsAskBeforeReplacingUnsavedWork() {
        QFETCH(TWay, way);
        QFETCH(QString, doing);
        QFETCH(TAnswer, answer);
        // The watched picture, with next.bmp before it in the recent list.
        const std::string next = Folder->Write("next.bmp", SquaresBmp(88));
        const std::string track = Folder->Write("track.bmp", SquaresBmp(40));
        QVERIFY(Form().OpenFile(next));
        QVERIFY(Form().OpenFile(track));
        const TMode7Data picture = Form().Data;
        if (answer != TAnswer::None) {
            const TCellPosition cells[] = {{0, 0}, {1, 0}};
            Form().Editor()->ApplyEdit(SetCells(Form().Data, cells, 1));
        }
        const TMode7Data before = Form().Data;
        const QString title = Form().windowTitle();
        const QStringList recent = Form().RecentFiles();
        QCOMPARE(Form().HasUnsavedWork(), answer != TAnswer::None);

        TBoxRecorder boxes;
        if (answer == TAnswer::Save) boxes.Answers = {ModalResult::Yes};
        if (answer == TAnswer::Discard) boxes.Answers = {ModalResult::No};
        if (answer == TAnswer::Cancel) boxes.Answers = {ModalResult::Cancel};
        TDialogScript dialogs;
        if (answer == TAnswer::Save) {
            dialogs.Choose(Folder->Path("saved.vram"));
            dialogs.Choose(Folder->Path("saved.pal"));
        }
        const auto button = [&](const char* name, const std::string& file) {
            dialogs.Choose(file);
            QTest::mouseClick(Window->Find<QPushButton>(name), Qt::LeftButton);
        };
        switch (way) {
        case TWay::PictureButton:
            button("Btn_LoadPicture", next);
            break;
        case TWay::VRAMButton:
            button("Btn_LoadVRAM", Folder->Write("next.vram", std::vector<std::uint8_t>(65536, 0x55)));
            break;
        case TWay::TilemapButton:
            button("Btn_LoadTilemap", Folder->Write("next.map", std::vector<std::uint8_t>(16384, 3)));
            break;
        case TWay::PaletteButton:
            button("Btn_LoadPalette", Folder->Write("next.pal", std::vector<std::uint8_t>(512, 0x21)));
            break;
        case TWay::Fit:
            dialogs.Choose(next);
            Form().Action_FitPicture->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(!Form().IsFitting(), 60000);
            QCoreApplication::processEvents();
            break;
        case TWay::Recent:
            Form().Command("Action_Recent2")->trigger();
            break;
        case TWay::Drop:
            Form().DropFiles({QString::fromStdString(next)});
            break;
        case TWay::DropTwo:
            Form().DropFiles(
                {QString::fromStdString(next),
                 QString::fromStdString(Folder->Write("next.pal", std::vector<std::uint8_t>(512, 0x21)))});
            break;
        case TWay::F5:
            QTest::keyClick(&Form(), Qt::Key_F5);
            break;
        case TWay::ChangeOnDisk: {
            // As paint programs save: a new file renamed over the old one.
            const std::string part = Folder->Write(".track.bmp.part", SquaresBmp(88));
            std::filesystem::rename(part, track);
            if (answer == TAnswer::None || answer == TAnswer::Cancel)
                QTRY_VERIFY_WITH_TIMEOUT(!Form().StatusNote().isEmpty(), 5000);
            else
                QTRY_COMPARE_WITH_TIMEOUT(SquareShade(), std::uint8_t(88), 5000);
            break;
        }
        }

        if (answer == TAnswer::None) {
            QCOMPARE(boxes.Boxes.size(), std::size_t(0));
        } else {
            QCOMPARE(boxes.Boxes.size(), std::size_t(1));
            const TRecordedBox& question = boxes.Boxes.front();
            QCOMPARE(question.Kind, TMsgDlgType::Confirmation);
            QCOMPARE(question.YesText, QStringLiteral("Save"));
            QCOMPARE(question.NoText, QStringLiteral("Discard"));
            QCOMPARE(question.Buttons,
                     std::uint16_t(MsgDlgButton::Yes | MsgDlgButton::No | MsgDlgButton::Cancel));
            const QString lead =
                way == TWay::ChangeOnDisk ? QStringLiteral("track.bmp changed on disk.\n\n") : QString();
            QCOMPARE(question.Text, lead + QStringLiteral("The workspace holds work that was never saved.\n\n"
                                                          "Save the VRAM image and the palette before %1?")
                                               .arg(doing));
        }
        if (answer == TAnswer::Save) {
            QCOMPARE(dialogs.Seen.at(0).Name, std::string("Dlg_SaveVRAM"));
            QCOMPARE(dialogs.Seen.at(1).Name, std::string("Dlg_SavePalette"));
            std::ifstream saved(Folder->Path("saved.vram"), std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(saved),
                                                  std::istreambuf_iterator<char>()};
            QVERIFY(bytes == EncodeVRAM(before.Tilemap, before.Tiles));
        }

        if (answer == TAnswer::Cancel) {
            // Everything as it was: the workspace, the history, the mark, the list, and no dialog.
            QVERIFY(SameWorkspace(Form().Data, before));
            QCOMPARE(Form().Editor()->History().Count(), 1);
            QVERIFY(Form().HasUnsavedWork());
            QCOMPARE(Form().windowTitle(), title);
            QCOMPARE(Form().RecentFiles(), recent);
            QCOMPARE(dialogs.Seen.size(), std::size_t(0));
            if (way == TWay::ChangeOnDisk)
                QCOMPARE(Form().StatusNote(), QStringLiteral("track.bmp changed on disk - F5 reloads it"));
            return;
        }
        // The load happened as it does without a question; a new history begins.
        QCOMPARE(Form().Editor()->History().Count(), 0);
        switch (way) {
        case TWay::PictureButton:
        case TWay::Fit:
        case TWay::Recent:
        case TWay::Drop:
        case TWay::ChangeOnDisk:
            QCOMPARE(SquareShade(), std::uint8_t(88));
            break;
        case TWay::VRAMButton:
            QCOMPARE(Form().Data.Tiles[0], std::uint8_t(0x55));
            break;
        case TWay::TilemapButton:
            QCOMPARE(Form().Data.Tilemap[0], std::uint8_t(3));
            break;
        case TWay::PaletteButton:
        case TWay::DropTwo: {
            TColorEntry loaded{};
            DecodeColor(0x2121, loaded);
            QVERIFY(Form().Data.Palette[0] == loaded);
            break;
        }
        case TWay::F5:
            QVERIFY(SameWorkspace(Form().Data, picture));
            break;
        }
        // A picture is the file itself, a fit is unsaved until saved; a data file replaces a part
        // and leaves the rest as unsaved as it was.
        bool unsaved = false;
        if (way == TWay::Fit) unsaved = true;
        if (way == TWay::VRAMButton || way == TWay::TilemapButton || way == TWay::PaletteButton)
            unsaved = answer == TAnswer::Discard;
        QCOMPARE(Form().HasUnsavedWork(), unsaved);
        QCOMPARE(Form().windowTitle().startsWith(QLatin1Char('*')), unsaved);
        if (way == TWay::ChangeOnDisk && answer == TAnswer::None) {
            // Untouched, the picture was reloaded by itself as always.
            QCOMPARE(Form().StatusNote(), QStringLiteral("track.bmp reloaded"));
        }
    }

    // The change asked about and kept is still F5's to load, which asks again.
    void changeKeptForTheEditsWaitsForF5() {
        const std::string track = Folder->Write("track.bmp", SquaresBmp(40));
        QVERIFY(Form().OpenFile(track));
        const TCellPosition cells[] = {{3, 3}};
        Form().Editor()->ApplyEdit(SetCells(Form().Data, cells, 1));
        TBoxRecorder boxes;
        boxes.Answers = {ModalResult::Cancel, ModalResult::No};
        Folder->Write("track.bmp", SquaresBmp(64));
        QTRY_COMPARE_WITH_TIMEOUT(Form().StatusNote(),
                                  QStringLiteral("track.bmp changed on disk - F5 reloads it"), 5000);
        // A second write while nothing was reloaded asks no more.
        Folder->Write("track.bmp", SquaresBmp(72));
        QTest::qWait(300);
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QCOMPARE(SquareShade(), std::uint8_t(40));
        QTest::keyClick(&Form(), Qt::Key_F5);
        QCOMPARE(boxes.Boxes.size(), std::size_t(2));
        QCOMPARE(SquareShade(), std::uint8_t(72));
        QVERIFY(!Form().HasUnsavedWork());
    }
};

TARNWICK_TEST_MAIN(TestUnsaved)
#include "unsaved_test.moc"
