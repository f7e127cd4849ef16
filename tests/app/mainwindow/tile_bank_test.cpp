// The tile bank's commands in the Tools menu and the map's exports in the File menu, driven through
// the window: each operation one named step that undo takes back byte for byte, notes that say why
// nothing was done, and exports whose files are the converter's render of the same data.

#include "AppTestMain.h"
#include "Application.h"
#include "CommandHarness.h"
#include "ConverterRun.h"
#include "ImageControl.h"
#include "MapEditor.h"
#include "MapViewLook.h"
#include "Mode7Formats.h"
#include "TempDir.h"
#include "TileBank.h"
#include "TileBankCommands.h"
#include "TileBankWindow.h"
#include "TileEditor.h"
#include "WindowFixture.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QtTest>

namespace {

// The bitmap every test starts from. Expected tile numbers further down, such as 193 and 194,
// follow from its contents, so another picture here means working them out again.
const std::string Track = TARNWICK_SAMPLES_DIR "/track.bmp";

} // namespace

// Each test gets a window of its own with the track already imported. Commands go through Trigger
// or through mouse events sent to the map and the bank, and results are read back from the status
// note, the undo text, the history and the encoded bytes. Checks compare against a snapshot taken
// earlier in the same test, against the same operation run on separate data, or against files the
// converter wrote.
class TestTileBank : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TTempDir> Folder;

    TForm_Main& Form() { return *Window->Form; }
    TMode7Data& Data() { return Form().Data; }
    // Encodes the tilemap and the tiles as they are now, so a result kept in a variable serves as
    // a snapshot for later comparison. The palette is not part of it and needs a check of its own.
    std::vector<std::uint8_t> Vram() { return EncodeVRAM(Data().Tilemap, Data().Tiles); }

    // QVERIFY2 returns only from this helper: a missing command marks the test as failed, but the
    // calling test goes on with its next line. Triggering a disabled action does nothing, so
    // callers check the note or the data afterwards.
    void Trigger(const char* action) {
        QAction* command = Form().Command(action);
        QVERIFY2(command, action);
        command->trigger();
    }
    // The pointer over the middle of a cell of the map, as the mouse would put it there.
    void PointAt(int column, int row) {
        const TZoom zoom = Form().Zoom();
        // A cell is 8 pixels wide and high, and 4 more reach its middle: cell 7, 3 gives picture
        // point 60, 28, which the zoom then turns into view coordinates.
        const QPoint local(zoom.ToView(column * 8 + 4), zoom.ToView(row * 8 + 4));
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(Form().Image_Tilemap->mapToGlobal(local)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers at once and leaves ownership with the caller, so the event can live
        // on the stack and the cell counts as pointed at when this returns.
        QApplication::sendEvent(Form().Image_Tilemap, &move);
    }
    QString UndoText() { return Form().Command("Action_Undo")->text(); }

    // Gives null when the bank did not come up, so callers verify the result before using it. The
    // action is checkable and a trigger flips it, which is why a test calls this once per window.
    TTileBankGrid* OpenBank() {
        Form().Command("Action_TileBank")->trigger();
        TTileBankWindow* bank = Form().TileBankWindow();
        if (!bank || !bank->isVisible()) return nullptr;
        // 328 by 328: sixteen slots of 20 pixels and 8 over. The bank test counts on this size
        // when it takes x = 321 as a point outside the slots.
        bank->resize(16 * 20 + 8, 16 * 20 + 8);
        // Lets the pending show and resize events through, so that SlotRect answers for the new
        // size.
        QApplication::processEvents();
        return bank->Grid;
    }
    // Follows Qt's convention for the two button arguments: button is the one that caused the
    // event, held is the state after it. A press is Left and Left, a move while dragging NoButton
    // and Left, a release Left and NoButton. The position comes from the slot's own rectangle, so
    // tests name slots and not pixels.
    void SendToGrid(TTileBankGrid* grid, QEvent::Type type, int slot, Qt::MouseButton button,
                    Qt::MouseButtons held) {
        const QPoint at = grid->SlotRect(slot).center();
        QMouseEvent event(type, QPointF(at), QPointF(grid->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(grid, &event);
    }

  private slots:
    // Qt Test runs this before each test function and before each row of a data-driven one, so no
    // edit, pointed cell or setting carries over. If a check here fails, the test itself is
    // skipped.
    void init() {
        Folder = std::make_unique<TTempDir>();
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
        RunCommand(Form(), "Btn_LoadPicture", Track);
        // Tiles 0 to 192 are taken, so the first free slot is 193. The notes expected from
        // duplicating depend on that.
        QCOMPARE(Data().TileCount, 193);
    }
    void cleanup() {
        // The window goes first, while the folder its files were written to is still held.
        Window.reset();
        Folder.reset();
    }

    void listedInTheToolsMenu() {
        auto* tools = Window->Find<QMenu>("Menu_Tools");
        QVERIFY(tools);
        for (const char* name :
             {"Action_DuplicateTile", "Action_MakeCellUnique", "Action_SwapTiles", "Action_ReplaceTile",
              "Action_RemoveUnusedTiles", "Action_MergeIdenticalTiles"})
            QVERIFY2(tools->actions().contains(Form().Command(name)), name);
        auto* file = Window->Find<QMenu>("Menu_File");
        QVERIFY(file->actions().contains(Form().Command("Action_ExportMapPng")));
        QVERIFY(file->actions().contains(Form().Command("Action_ExportTiled")));
    }

    // Duplicate, make unique, merge and remove, each a step of its own with its name, the map
    // picture untouched, and undo of all of them the bytes of the import.
    void operationsAreNamedStepsThatUndoTakesBack() {
        // Taken before the first step, because both the forward run and the undo at the end must
        // arrive at these bytes.
        const std::vector<std::uint8_t> imported = Vram();
        const TIndexedPicture map = Data().MapPicture;
        Form().LV_Tiles->setCurrentRow(5);
        Trigger("Action_DuplicateTile");
        QCOMPARE(Form().StatusNote(), QStringLiteral("Duplicate tile 5 as tile 193"));
        // A tile is 64 bytes, one for each of its 8 by 8 pixels: bytes 320 to 383 of tile 5 must
        // reappear from byte 12352, where slot 193 begins.
        QVERIFY(std::equal(Data().Tiles.begin() + 5 * 64, Data().Tiles.begin() + 6 * 64,
                           Data().Tiles.begin() + 193 * 64));

        // Cells are stored row by row, 128 to a row, so cell 7, 3 is entry 391. Its tile number is
        // kept because the merge has to bring the cell back to it.
        const int tile = Data().Tilemap[3 * 128 + 7];
        PointAt(7, 3);
        Trigger("Action_MakeCellUnique");
        // Slot 193 already holds the duplicate, so the copy for this cell goes to 194.
        QCOMPARE(Form().StatusNote(), QStringLiteral("Make cell 7, 3 unique as tile 194"));
        QCOMPARE(int(Data().Tilemap[3 * 128 + 7]), 194);
        QCOMPARE(UndoText(), QStringLiteral("Undo Make cell 7, 3 unique as tile 194"));
        // Other cells must still show the original tile. Had this cell been its only user, there
        // would have been nothing to make unique.
        QVERIFY(TileUses(Data())[static_cast<std::size_t>(tile)] > 0);

        Trigger("Action_MergeIdenticalTiles");
        // Two copies exist by now, 193 of tile 5 and 194 of the cell's tile, yet the count is 1:
        // no cell shows 193, so only 194 has a use to move to the original.
        QCOMPARE(Form().StatusNote(), QStringLiteral("Merge 1 identical tile"));
        QCOMPARE(int(Data().Tilemap[3 * 128 + 7]), tile);
        Trigger("Action_RemoveUnusedTiles");
        // After the merge no cell uses 193 or 194, and both go. The bytes then equal the import,
        // which also means that freed slots are left as the import had them.
        QCOMPARE(Form().StatusNote(), QStringLiteral("Remove 2 unused tiles"));
        QVERIFY(Vram() == imported);
        QVERIFY(0 == std::memcmp(Data().MapPicture.Data(), map.Data(), map.ByteCount()));

        // One undo for each of the four operations. The bytes matched the import before the first
        // undo too, so it is the history index of 0 that shows all four steps were taken back.
        for (int step = 0; step < 4; ++step)
            Trigger("Action_Undo");
        QVERIFY(Vram() == imported);
        QCOMPARE(Form().Document().History().Index(), 0);
    }

    void swapAndReplaceTakeTheTileUnderThePointer() {
        // With a tool on, pointing at the map leaves the chosen tile as it is.
        Form().Editor()->ChooseTool(TToolKind::Brush);
        const int pointed = Data().Tilemap[0];
        Form().LV_Tiles->setCurrentRow(9);
        PointAt(0, 0);
        Trigger("Action_SwapTiles");
        // The chosen tile is named first and the one under the pointer second.
        QCOMPARE(Form().StatusNote(), QStringLiteral("Swap tiles 9 and %1").arg(pointed));
        // A swap exchanges the numbers in the cells along with the tiles, so the cell that showed
        // the pointed tile now holds 9 and looks the same.
        QCOMPARE(int(Data().Tilemap[0]), 9);
        // Puts the pointed tile back into cell 0, 0, so the replacement starts from the same
        // state. The pointer and the chosen row are not set again: the next command still has to
        // find both.
        Trigger("Action_Undo");

        // Counted before the replacement, since the tile has no uses left after it.
        const int uses = TileUses(Data())[static_cast<std::size_t>(pointed)];
        Trigger("Action_ReplaceTile");
        QCOMPARE(Form().StatusNote(), QStringLiteral("Replace tile %1 by tile 9").arg(pointed));
        QCOMPARE(TileUses(Data())[static_cast<std::size_t>(pointed)], 0);
        // Tile 9 takes over all those cells and keeps the ones it had, hence at least as many and
        // not exactly as many.
        QVERIFY(TileUses(Data())[9] >= uses);
    }

    // The first two rows need an import without unused or identical tiles. The third needs a
    // window where the pointer has not been over the map, which init provides for each row.
    void nothingToDoIsSaidAndRecordsNoStep_data() {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QString>("note");
        QTest::newRow("remove") << QByteArray("Action_RemoveUnusedTiles") << "No unused tiles to remove";
        QTest::newRow("merge") << QByteArray("Action_MergeIdenticalTiles") << "No identical tiles to merge";
        QTest::newRow("unique before pointing")
            << QByteArray("Action_MakeCellUnique") << "Point at a cell of the map first";
        // POINTED is only a marker: the real note contains a tile number that is known once the
        // track is loaded, so the test builds it there.
        QTest::newRow("swap with itself") << QByteArray("Action_SwapTiles") << "POINTED";
    }
    void nothingToDoIsSaidAndRecordsNoStep() {
        QFETCH(QByteArray, action);
        QFETCH(QString, note);
        if (note == QStringLiteral("POINTED")) {
            // While viewing, pointing chooses the tile pointed at: there is no other to swap with.
            PointAt(2, 2);
            note = QStringLiteral(
                       "Tile %1 is the chosen tile: with a tool on (B), the chosen tile stays while the "
                       "pointer picks another")
                       .arg(Data().Tilemap[2 * 128 + 2]);
        }
        Trigger(action.constData());
        QCOMPARE(Form().StatusNote(), note);
        // Count covers steps that were undone as well, so 0 means nothing was recorded at all.
        // Saying a note must not mark the workspace as unsaved either.
        QCOMPARE(Form().Document().History().Count(), 0);
        QVERIFY(!Form().HasUnsavedWork());
    }

    // The files are what the converter's render writes from the data the window would save.
    void exportsAreTheConvertersRender() {
        // The window imported the same bitmap in init. The converter turns it into VRAM and
        // palette files and renders those, which gives the want files a source independent of the
        // window.
        const std::string vram = Folder->Path("in.vram"), palette = Folder->Path("in.pal");
        QString made =
            RunConverter({"convert", QString::fromStdString(Track), "--vram", QString::fromStdString(vram),
                          "--palette", QString::fromStdString(palette)});
        // RunConverter gives back an empty text on success, and anything else is shown as the
        // reason for the failure.
        QVERIFY2(made.isEmpty(), qPrintable(made));
        made = RunConverter({"render", "--vram", QString::fromStdString(vram), "--palette",
                             QString::fromStdString(palette), "--out",
                             QString::fromStdString(Folder->Path("want.png")), "--tmx",
                             QString::fromStdString(Folder->Path("want.tmx"))});
        QVERIFY2(made.isEmpty(), qPrintable(made));

        // Kept to show that the export section appears in the settings only after an export was
        // made.
        const std::string before = Window->Settings().SaveToText();
        TDialogScript dialogs;
        // The answers are used in the order they are queued, so the picture's comes first. It has
        // no extension on purpose: the file is expected as map.png.
        dialogs.Choose(Folder->Path("map"));
        dialogs.Choose(Folder->Path("level.tmx"));
        TBoxRecorder boxes;
        Trigger("Action_ExportMapPng");
        Trigger("Action_ExportTiled");
        // The message argument can be evaluated even when the check passes, so it must not reach
        // for a first box that is not there.
        QVERIFY2(boxes.Boxes.empty(), boxes.Boxes.empty() ? "" : qPrintable(boxes.Boxes[0].Text));
        QCOMPARE(dialogs.Seen.size(), std::size_t(2));
        // The names the dialogs propose come from the loaded track.bmp, with the extension of each
        // format.
        QCOMPARE(dialogs.Seen[0].FileName, std::string("track.png"));
        QCOMPARE(dialogs.Seen[1].FileName, std::string("track.tmx"));
        QVERIFY(Folder->Read("map.png") == Folder->Read("want.png"));
        // The tile picture takes its name from the map file: level.tmx brings level_tiles.png,
        // want.tmx brings want_tiles.png.
        QVERIFY(Folder->Read("level_tiles.png") == Folder->Read("want_tiles.png"));
        std::vector<std::uint8_t> map = Folder->Read("level.tmx");
        std::string text(map.begin(), map.end());
        // The picture's name inside the map is the one difference allowed, so it is replaced
        // before comparing. 15 is the length of level_tiles.png; were the name missing, find would
        // give npos and replace would throw.
        text.replace(text.find("level_tiles.png"), 15, "want_tiles.png");
        const std::vector<std::uint8_t> want = Folder->Read("want.tmx");
        QCOMPARE(QByteArray::fromStdString(text),
                 QByteArray(reinterpret_cast<const char*>(want.data()), qsizetype(want.size())));
        QCOMPARE(Form().StatusNote(), QStringLiteral("Tiled map written: level.tmx with level_tiles.png"));

        const std::string settings = Window->Settings().SaveToText();
        QVERIFY2(before.find("Export") == std::string::npos, before.c_str());
        QVERIFY2(settings.find("[Form_Main_Export]\r\n") != std::string::npos, settings.c_str());
        QVERIFY2(settings.find("Dlg_ExportTiled.FileName=level.tmx") != std::string::npos, settings.c_str());
    }

    void bankOpensFromTheViewMenuAndIsRememberedOnceUsed() {
        auto* view = Window->Find<QMenu>("Menu_View");
        QVERIFY(view->actions().contains(Form().Command("Action_TileBank")));
        // The comma closes the window before the settings are read, so the text includes whatever
        // closing writes.
        const std::string untouched = (Form().close(), Window->Settings().SaveToText());
        QVERIFY2(untouched.find("TileBank") == std::string::npos, untouched.c_str());

        // Resetting first destroys the old window before the new one is built. Assigning alone
        // would construct the second while the first still exists.
        Window.reset();
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
        QVERIFY(OpenBank());
        // Differs from the 328 by 328 that OpenBank sets, so the stored numbers can only be the
        // size at closing.
        Form().TileBankWindow()->resize(500, 520);
        Form().close();
        const std::string settings = Window->Settings().SaveToText();
        QVERIFY2(settings.find("[Form_TileBank]\r\nOpen=1\r\nWidth=500\r\nHeight=520\r\n") !=
                     std::string::npos,
                 settings.c_str());
        Window.reset();
        // Starts from the settings text just written, as a next run would. The bank has to be
        // there without its action being triggered.
        Window = std::make_unique<TWindowFixture>(settings);
        QVERIFY(Window->ShowActive());
        QVERIFY(Form().Command("Action_TileBank")->isChecked());
        QCOMPARE(Form().TileBankWindow()->size(), QSize(500, 520));
    }

    // A click chooses the tile, a drag swaps two slots without changing the map, a double click
    // opens the tile editor, the context menu duplicates.
    void bankClickDragDoubleClickAndMenu() {
        TTileBankGrid* grid = OpenBank();
        QVERIFY(grid);
        QCOMPARE(grid->SlotAt(grid->SlotRect(37).center()), std::optional<int>(37));
        QCOMPARE(grid->SlotAt(QPoint(16 * 20 + 1, 3)), std::optional<int>());

        SendToGrid(grid, QEvent::MouseButtonPress, 7, Qt::LeftButton, Qt::LeftButton);
        SendToGrid(grid, QEvent::MouseButtonRelease, 7, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(Form().LV_Tiles->currentRow(), 7);

        const TIndexedPicture map = Data().MapPicture;
        TMode7Data expected = Data();
        // The same swap on separate data gives the expected bytes, tiles and cell numbers alike.
        SwapTiles(expected, 3, 10);
        SendToGrid(grid, QEvent::MouseButtonPress, 3, Qt::LeftButton, Qt::LeftButton);
        // The drag passes over slot 4 on its way. Only the slot of the release counts, so the step
        // reads 3 and 10.
        SendToGrid(grid, QEvent::MouseMove, 4, Qt::NoButton, Qt::LeftButton);
        SendToGrid(grid, QEvent::MouseMove, 10, Qt::NoButton, Qt::LeftButton);
        SendToGrid(grid, QEvent::MouseButtonRelease, 10, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(UndoText(), QStringLiteral("Undo Swap tiles 3 and 10"));
        QVERIFY(Vram() == EncodeVRAM(expected.Tilemap, expected.Tiles));
        QVERIFY(0 == std::memcmp(Data().MapPicture.Data(), map.Data(), map.ByteCount()));
        // The choice follows the dragged tile to its new slot.
        QCOMPARE(Form().LV_Tiles->currentRow(), 10);

        SendToGrid(grid, QEvent::MouseButtonDblClick, 12, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(Form().Editor()->TileEditor());
        QVERIFY(Form().Editor()->TileEditor()->isVisible());

        // MenuFor hands over a menu without running it, so nothing blocks, and the unique_ptr
        // deletes it.
        std::unique_ptr<QMenu> menu(grid->MenuFor(5));
        QAction* duplicate = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Duplicate tile 5 into a free slot")) duplicate = action;
        QVERIFY(duplicate);
        QVERIFY(menu->actions().contains(Form().Command("Action_RemoveUnusedTiles")));
        // The entry works on the slot the menu was made for, not on the chosen tile. A swap leaves
        // the number of tiles alone, so the free slot is still 193.
        duplicate->trigger();
        QCOMPARE(Form().StatusNote(), QStringLiteral("Duplicate tile 5 as tile 193"));
    }

    // The picture command and a drop take a Tiled map as the converter does; a bad one is said in
    // a box that names it, and the workspace stays.
    void aTiledMapOpensAsAPicture() {
        const std::string vram = Folder->Path("in.vram"), palette = Folder->Path("in.pal");
        const std::string tmx = Folder->Path("made.tmx");
        QString made =
            RunConverter({"convert", QString::fromStdString(Track), "--vram", QString::fromStdString(vram),
                          "--palette", QString::fromStdString(palette)});
        QVERIFY2(made.isEmpty(), qPrintable(made));
        made = RunConverter({"render", "--vram", QString::fromStdString(vram), "--palette",
                             QString::fromStdString(palette), "--tmx", QString::fromStdString(tmx)});
        QVERIFY2(made.isEmpty(), qPrintable(made));
        // init has already loaded the track, whose bytes are the very ones expected here. Only in
        // a fresh window does the comparison show that the Tiled map was read.
        Window.reset();
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
        RunCommand(Form(), "Btn_LoadPicture", tmx);
        QVERIFY(Vram() == Folder->Read(vram));
        QVERIFY(EncodePalette(Data().Palette) == Folder->Read(palette));

        const std::vector<std::uint8_t> before = Vram();
        // An opening tag cut off after its name, which no XML reader can accept.
        const std::string bad = Folder->Write("bad.tmx", {'<', 'm', 'a', 'p'});
        TBoxRecorder boxes;
        Guarded([&] { Form().DropFiles({QString::fromStdString(bad)}); }); // as a drop runs it
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QVERIFY2(boxes.Boxes[0].Text.contains(QString::fromStdString(bad) + ": the map is not valid XML"),
                 qPrintable(boxes.Boxes[0].Text));
        QVERIFY(Vram() == before);
    }
};

// The moc file is included below because a class with Q_OBJECT is declared in this source file and
// not in a header.
TARNWICK_TEST_MAIN(TestTileBank)
#include "tile_bank_test.moc"
