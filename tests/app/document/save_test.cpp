// The work saved and reopened as one set through the real window: Ctrl+S beside the picture,
// Save as, both files or neither, and the set opened again by every way a file is opened by name.

#include "AppTestMain.h"
#include "CommandHarness.h"
#include "FileIO.h"
#include "MapEditor.h"
#include "Mode7Formats.h"
#include "TempDir.h"
#include "WindowFiles.h"
#include "WindowFixture.h"

#include <QAction>
#include <QPushButton>
#include <QtTest>
#include <sys/stat.h>

namespace {

// The set a save of data writes: the VRAM image and the palette.
struct TSet {
    std::vector<std::uint8_t> VRAM;
    std::vector<std::uint8_t> Palette;
    friend bool operator==(const TSet&, const TSet&) = default;
};

TSet SetOf(const TMode7Data& data) {
    return {EncodeVRAM(data.Tilemap, data.Tiles), EncodePalette(data.Palette)};
}

} // namespace

class TestSave : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TTempDir> Folder;

    TForm_Main& Form() { return *Window->Form; }
    TSet Written(const std::string& stem) {
        return {Folder->Read(stem + ".vram"), Folder->Read(stem + ".pal")};
    }
    // An edit of two cells through the editor, as a tool makes it.
    void Edit(std::uint8_t tile) {
        const TCellPosition cells[] = {{3, 4}, {5, 6}};
        Form().Editor()->ApplyEdit(SetCells(Form().Data, cells, tile));
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(&Form(), key, modifiers);
    }

  private slots:
    void init() {
        Window = std::make_unique<TWindowFixture>();
        Folder = std::make_unique<TTempDir>();
        QVERIFY(Window->ShowActive());
    }
    void cleanup() {
        Window.reset();
        Folder.reset();
    }

    void ctrlSWritesTheSetBesideThePicture() {
        TDialogScript dialogs;
        TBoxRecorder boxes;
        QVERIFY(Form().OpenFile(Folder->Write("track.bmp", SquaresBmp(90))));
        Edit(2);
        QVERIFY(Form().windowTitle().startsWith(u'*'));
        Press(Qt::Key_S);
        QCOMPARE(dialogs.Seen.size(), std::size_t(0));
        QCOMPARE(boxes.Boxes.size(), std::size_t(0));
        QCOMPARE(Written("track"), SetOf(Form().Data));
        QCOMPARE(Form().windowTitle(), QStringLiteral("track.bmp - tarnwick v1.0"));
        QVERIFY(!Form().HasUnsavedWork());
        // An undo after the save is unsaved work again; the redo to the saved state is not.
        QTest::keyClick(&Form(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Form().HasUnsavedWork());
        QTest::keyClick(&Form(), Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(!Form().HasUnsavedWork());
    }

    void ctrlSWithNothingNamedAsksAsSaveAs_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("bare stem") << QStringLiteral("work");
        QTest::newRow("with the VRAM ending") << QStringLiteral("work.vram");
        QTest::newRow("with the palette ending") << QStringLiteral("work.pal");
    }
    void ctrlSWithNothingNamedAsksAsSaveAs() {
        QFETCH(QString, typed);
        TDialogScript dialogs;
        dialogs.Choose(Folder->Path(typed.toStdString()));
        Form().MarkUnsaved();
        Press(Qt::Key_S);
        QCOMPARE(dialogs.Seen.size(), std::size_t(1));
        QCOMPARE(dialogs.Seen[0].Name, std::string("Dlg_SaveSet"));
        QCOMPARE(Written("work"), SetOf(Form().Data));
        QVERIFY(!Form().HasUnsavedWork());
        // Named now: the next Ctrl+S asks nothing.
        Edit(3);
        Press(Qt::Key_S);
        QCOMPARE(dialogs.Seen.size(), std::size_t(1));
        QCOMPARE(Written("work"), SetOf(Form().Data));
    }

    void saveAsAsksOnceAndRenamesTheSet() {
        TDialogScript dialogs;
        QVERIFY(Form().OpenFile(Folder->Write("track.bmp", SquaresBmp(90))));
        Edit(1);
        dialogs.Choose(Folder->Path("level2.vram"));
        Press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(dialogs.Seen.size(), std::size_t(1));
        // The dialog started beside the picture, named after it.
        QCOMPARE(dialogs.Seen[0].InitialDir, Folder->Root());
        QCOMPARE(dialogs.Seen[0].FileName, std::string("track.vram"));
        QCOMPARE(Written("level2"), SetOf(Form().Data));
        QVERIFY(!FileExists(Folder->Path("track.vram")));
        Edit(2);
        Press(Qt::Key_S);
        QCOMPARE(Written("level2"), SetOf(Form().Data));
        QVERIFY(!FileExists(Folder->Path("track.vram")));
        // A cancelled Save as writes nothing and keeps the mark.
        Edit(3);
        dialogs.Cancel();
        Press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(Form().HasUnsavedWork());
        QVERIFY(Written("level2") != SetOf(Form().Data));
    }

    // The palette cannot be replaced (a folder stands in its place): the VRAM image is left as it
    // was too, the failure is said, and the work stays unsaved.
    void bothFilesOrNeither() {
        TDialogScript dialogs;
        TBoxRecorder boxes;
        QVERIFY(Form().OpenFile(Folder->Write("track.bmp", SquaresBmp(90))));
        const std::vector<std::uint8_t> old(65536, 0x5a);
        Folder->Write("track.vram", old);
        QVERIFY(::mkdir(Folder->Path("track.pal").c_str(), 0755) == 0);
        Edit(2);
        Press(Qt::Key_S);
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QVERIFY2(boxes.Boxes[0].Text.contains(QStringLiteral("track.pal")), qPrintable(boxes.Boxes[0].Text));
        QCOMPARE(Folder->Read("track.vram"), old);
        QVERIFY(Form().HasUnsavedWork());
        QVERIFY(Form().windowTitle().startsWith(u'*'));
    }

    // Was: the name's line break split the box's message in two lines.
    void aNameWithALineBreakIsQuotedInTheError() {
        TDialogScript dialogs;
        TBoxRecorder boxes;
        QVERIFY(Form().OpenFile(Folder->Write("track.bmp", SquaresBmp(90))));
        Edit(2);
        dialogs.Choose(Folder->Path("gone/a\nb.vram"));
        Press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QCOMPARE(boxes.Boxes[0].Text,
                 QStringLiteral("Cannot create file '%1/gone/a'$'\\n''b.vram'. No such file "
                                "or directory.")
                     .arg(QString::fromStdString(Folder->Root())));
        QVERIFY(Form().HasUnsavedWork());
    }

    void reopenedByEveryWayWithItsPalette_data() {
        QTest::addColumn<QString>("way");
        for (const char* way : {"parameter", "open", "drop", "recent"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    void reopenedByEveryWayWithItsPalette() {
        QFETCH(QString, way);
        TDialogScript dialogs;
        TBoxRecorder boxes;
        QVERIFY(Form().OpenFile(Folder->Write("track.bmp", SquaresBmp(90))));
        Edit(2);
        // A colour of its own, so that a palette not loaded shows.
        Form().Editor()->ApplyEdit(SetPaletteColour(Form().Data, 1, 0x7c1f));
        Press(Qt::Key_S);
        const TMode7Data saved = Form().Data;
        // Something else in the window, and the recent list with the set first.
        QVERIFY(Form().OpenFile(Folder->Write("other.bmp", SquaresBmp(30))));
        QVERIFY(!SameWorkspace(Form().Data, saved));
        const std::string vram = Folder->Path("track.vram");
        if (way == "parameter") {
            Form().OpenParameters({vram});
        } else if (way == "open") {
            dialogs.Choose(vram);
            Form().Command("Action_Open")->trigger();
        } else if (way == "drop") {
            Form().DropFiles({QString::fromStdString(vram)});
        } else {
            QCOMPARE(Form().RecentFiles().at(1), QString::fromStdString(vram));
            Form().Command("Action_Recent2")->trigger();
        }
        QCOMPARE(boxes.Boxes.size(), std::size_t(0));
        QVERIFY(SameWorkspace(Form().Data, saved));
        QVERIFY2(Form().windowTitle().endsWith(QStringLiteral("track.vram, track.pal - tarnwick v1.0")),
                 qPrintable(Form().windowTitle()));
        QVERIFY(!Form().HasUnsavedWork());
        // The set opened is the set Ctrl+S writes.
        Edit(5);
        Press(Qt::Key_S);
        QCOMPARE(Written("track"), SetOf(Form().Data));
    }

    // The seven buttons stay as they are: the VRAM button loads the VRAM image alone.
    void theVramButtonLoadsTheImageAlone() {
        TDialogScript dialogs;
        Folder->Write("set.vram", EncodeVRAM(Form().Data.Tilemap, Form().Data.Tiles));
        Folder->Write("set.pal", std::vector<std::uint8_t>(512, 0x1f));
        const TSet before = SetOf(Form().Data);
        dialogs.Choose(Folder->Path("set.vram"));
        QTest::mouseClick(Window->Find<QPushButton>("Btn_LoadVRAM"), Qt::LeftButton);
        QCOMPARE(SetOf(Form().Data).Palette, before.Palette);
    }

    void everyParameterOpensAsADrop() {
        TBoxRecorder boxes;
        TMode7Data expected;
        for (int i = 0; i < TMode7Data::TileSlots * TMode7Data::TileBytes; ++i)
            expected.Tiles[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
        expected.Palette = TMode7Data::DefaultPalette();
        Folder->Write("a.vram", EncodeVRAM(expected.Tilemap, expected.Tiles));
        // Another name than the VRAM image's stem: it comes only because it was named.
        std::vector<std::uint8_t> palette(512);
        for (std::size_t i = 0; i < palette.size(); ++i)
            palette[i] = static_cast<std::uint8_t>(i % 2 ? i % 128 : i);
        Folder->Write("b.pal", palette);
        Form().OpenParameters({Folder->Path("a.vram"), Folder->Path("b.pal")});
        QCOMPARE(boxes.Boxes.size(), std::size_t(0));
        QCOMPARE(SetOf(Form().Data).VRAM, EncodeVRAM(expected.Tilemap, expected.Tiles));
        QCOMPARE(SetOf(Form().Data).Palette, palette);
        QCOMPARE(Form().windowTitle(), QStringLiteral("a.vram, b.pal - tarnwick v1.0"));
    }

    // Was: no word at all, an empty window.
    void aMissingParameterIsSaidByName() {
        TBoxRecorder boxes;
        const std::string missing = Folder->Path("nosuch.png");
        // A toolkit option's value and a switch are no files.
        Form().OpenParameters({"-style", "fusion", "/console", missing});
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QCOMPARE(boxes.Boxes[0].Kind, TMsgDlgType::Error);
        QCOMPARE(boxes.Boxes[0].Text, QStringLiteral("Cannot open \"%1\": there is no such file.")
                                          .arg(QString::fromStdString(missing)));
        QCOMPARE(Form().windowTitle(), QStringLiteral("tarnwick v1.0"));
    }

    // Was: "never saved" after saves. The question names what is unsaved since the last save.
    void theQuestionNamesWhatIsUnsavedSinceTheLastSave() {
        TDialogScript dialogs;
        TBoxRecorder boxes;
        QVERIFY(Form().OpenFile(Folder->Write("track.bmp", SquaresBmp(90))));
        Edit(2);
        Press(Qt::Key_S);
        Edit(3);
        // The VRAM image alone saved by its button since.
        dialogs.Choose(Folder->Path("alone.bin"));
        QTest::mouseClick(Window->Find<QPushButton>("Btn_SaveVRAM"), Qt::LeftButton);
        boxes.Answers = {ModalResult::Cancel};
        QTest::keyClick(&Form(), Qt::Key_Escape);
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        const QString text = boxes.Boxes[0].Text;
        QVERIFY2(!text.contains(QStringLiteral("never saved")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("the palette is not saved")), qPrintable(text));
        // Saying Save now saves the set as Ctrl+S does, without a dialog.
        boxes.Answers = {ModalResult::Yes};
        const std::size_t dialogsBefore = dialogs.Seen.size();
        Form().close();
        QCOMPARE(dialogs.Seen.size(), dialogsBefore);
        QCOMPARE(Written("track"), SetOf(Form().Data));
    }
};

TARNWICK_TEST_MAIN(TestSave)
#include "save_test.moc"
