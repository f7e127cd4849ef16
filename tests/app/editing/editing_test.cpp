// The window as a Mode 7 editor, driven through its real widgets: tool keys, clicks and drags on
// the map at several zooms and scroll positions, the tile and colour editors, undo and redo. Every
// result is checked in the bytes the save commands write, and undo must bring back the original
// bytes of all three files.

#include "AppTestMain.h"
#include "ColourEditor.h"
#include "CommandHarness.h"
#include "ImageControl.h"
#include "MapEditor.h"
#include "Mode7Formats.h"
#include "TempDir.h"
#include "TileEditor.h"
#include "WindowFixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolBar>
#include <QtTest>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

constexpr int Cells = TMode7Data::MapCells;

// Tiles 0 to 3 of distinct pixels; the map in 4 x 4 blocks of tiles 0, 1 and 2, so that no two
// blocks of one tile share an edge.
void MakeWorkspace(TMode7Data& data) {
    for (int t = 0; t < 4; ++t)
        for (int p = 0; p < TMode7Data::TileBytes; ++p)
            data.Tiles[static_cast<std::size_t>(t * 64 + p)] = static_cast<std::uint8_t>(t * 7 + p + 1);
    for (int row = 0; row < Cells; ++row)
        for (int column = 0; column < Cells; ++column)
            data.Tilemap[static_cast<std::size_t>(row * Cells + column)] =
                static_cast<std::uint8_t>((column / 4 + row / 4) % 3);
    data.RenderTilemap();
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The three files as the save commands write them.
struct TSaved {
    std::vector<std::uint8_t> VRAM;
    std::vector<std::uint8_t> Tilemap;
    std::vector<std::uint8_t> Palette;
    friend bool operator==(const TSaved&, const TSaved&) = default;
};

TSaved Expected(const TMode7Data& data) {
    return {EncodeVRAM(data.Tilemap, data.Tiles),
            {data.Tilemap.begin(), data.Tilemap.end()},
            EncodePalette(data.Palette)};
}

using TCells = QList<QPoint>; // column, row

// Runs the message loop with action; the loop's exit code, or -1 when it was still running after
// half a second.
int RunLoopWith(const std::function<void()>& action) {
    QTimer still;
    still.setSingleShot(true);
    QObject::connect(&still, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    still.start(500);
    QTimer::singleShot(0, action);
    return QApplication::exec();
}

} // namespace

class TestEditing : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TTempDir> Folder;
    TMode7Data Original;

    TForm_Main& Form() { return *Window->Form; }
    TMapEditor& Editor() { return *Form().Editor(); }
    QWidget* Viewport() { return Form().ScrollBox->viewport(); }
    const TEditHistory& History() { return Editor().History(); }
    QString UndoName() {
        const TEdit* step = History().NextUndo();
        return step ? QString::fromStdString(StepName(*step)) : QString();
    }

    TSaved Save() {
        TDialogScript dialogs;
        TBoxRecorder boxes;
        dialogs.Choose(Folder->Path("vram.bin"));
        dialogs.Choose(Folder->Path("tilemap.bin"));
        dialogs.Choose(Folder->Path("palette.bin"));
        Form().GUI_SaveVRAM();
        Form().GUI_SaveTilemap();
        Form().GUI_SavePalette();
        if (!boxes.Boxes.empty()) qWarning() << "save showed" << boxes.Boxes.front().Text;
        return {ReadBytes(Folder->Path("vram.bin")), ReadBytes(Folder->Path("tilemap.bin")),
                ReadBytes(Folder->Path("palette.bin"))};
    }

    // A point of the visible area over the middle of a cell, at the present zoom and scroll.
    QPoint VisibleAt(QPoint cell) {
        const TZoom zoom = Form().Zoom();
        const QPoint view(zoom.ToView(cell.x() * 8 + 4), zoom.ToView(cell.y() * 8 + 4));
        return Form().Image_Tilemap->mapTo(Viewport(), view);
    }
    void Send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint visible,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPoint local = Form().Image_Tilemap->mapFrom(Viewport(), visible);
        QMouseEvent event(type, QPointF(local), QPointF(Form().Image_Tilemap->mapToGlobal(local)), button,
                          held, modifiers);
        QApplication::sendEvent(Form().Image_Tilemap, &event);
    }
    // Press on the first cell, move over the others, release on the last.
    void Drag(const TCells& cells, Qt::MouseButton button = Qt::LeftButton) {
        Send(QEvent::MouseButtonPress, button, button, VisibleAt(cells.front()));
        for (const QPoint& cell : cells.mid(1))
            Send(QEvent::MouseMove, Qt::NoButton, button, VisibleAt(cell));
        Send(QEvent::MouseButtonRelease, button, Qt::NoButton, VisibleAt(cells.back()));
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &Form(),
                        static_cast<Qt::Key>(key), modifiers);
    }
    void SetView(int step, QPoint scroll) {
        Form().SetZoomStep(step, QPoint());
        Window->ScrollTo(scroll);
        QApplication::processEvents();
    }
    void ChooseTile(int tile) { Form().LV_Tiles->setCurrentRow(tile); }
    std::uint8_t TileAt(const TMode7Data& data, int column, int row) {
        return data.Tilemap[static_cast<std::size_t>(row * Cells + column)];
    }

    // The saved files hold expected; one undo brings back the original bytes, redo the edit again.
    void VerifyStep(const TMode7Data& expected, const QString& name) {
        const TSaved edited = Save();
        QVERIFY(edited == Expected(expected));
        QCOMPARE(History().Count(), 1);
        QCOMPARE(UndoName(), name);
        QVERIFY(Editor().Action_Undo->text().endsWith(name));
        Key(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Save() == Expected(Original));
        Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(Save() == edited);
        Key(Qt::Key_Z, Qt::ControlModifier);
        Key(Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(Save() == edited);
        // The map picture follows the data: drawn afresh it is the same.
        TMode7Data drawn = Form().Data;
        drawn.RenderTilemap();
        QVERIFY(std::equal(drawn.MapPicture.Data(), drawn.MapPicture.Data() + drawn.MapPicture.ByteCount(),
                           Form().Data.MapPicture.Data()));
    }

  private slots:
    void init() {
        Window = std::make_unique<TWindowFixture>();
        Folder = std::make_unique<TTempDir>();
        QVERIFY(Window->ShowActive());
        MakeWorkspace(Form().Data);
        Form().RefreshViews(true);
        Original = Form().Data;
        Form().Image_Tilemap->setFocus();
    }
    void cleanup() {
        Window.reset();
        Folder.reset();
    }

    void toolKeysChooseTools_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("action");
        QTest::newRow("B") << int(Qt::Key_B) << int(TToolKind::Brush) << "Action_ToolBrush";
        QTest::newRow("R") << int(Qt::Key_R) << int(TToolKind::Rectangle) << "Action_ToolRectangle";
        QTest::newRow("F") << int(Qt::Key_F) << int(TToolKind::Fill) << "Action_ToolFill";
        QTest::newRow("S") << int(Qt::Key_S) << int(TToolKind::Select) << "Action_ToolSelect";
    }
    void toolKeysChooseTools() {
        QFETCH(int, key);
        QFETCH(int, tool);
        QFETCH(QString, action);
        // From the tile list too, which gives up its type-to-search for the tool keys.
        for (QWidget* focus :
             {static_cast<QWidget*>(Form().ScrollBox), static_cast<QWidget*>(Form().LV_Tiles)}) {
            focus->setFocus();
            Key(key);
            QCOMPARE(int(Editor().Tool()), tool);
            QVERIFY(Form().findChild<QAction*>(action)->isChecked());
            Key(Qt::Key_V);
            QCOMPARE(Editor().Tool(), TToolKind::View);
            Key(key);
            Key(Qt::Key_Escape);
            QCOMPARE(Editor().Tool(), TToolKind::View);
            QVERIFY(Form().isVisible());
        }
    }

    void escapeInAToolOnlyLeavesTheTool_data() {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("alone") << int(Qt::NoModifier);
        QTest::newRow("with shift and control") << int(Qt::ShiftModifier | Qt::ControlModifier);
    }
    void escapeInAToolOnlyLeavesTheTool() {
        QFETCH(int, modifiers);
        Form().LV_Tiles->setFocus();
        Key(Qt::Key_R);
        const auto escape = [&] { Key(Qt::Key_Escape, Qt::KeyboardModifiers(modifiers)); };
        QCOMPARE(RunLoopWith(escape), -1);
        QCOMPARE(Editor().Tool(), TToolKind::View);
        // In viewing it ends the program as it always did.
        QCOMPARE(RunLoopWith(escape), 0);
    }

    void toolKeysAreTextInATextField() {
        auto* field = new QLineEdit(&Form());
        field->show();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("brfs"));
        QCOMPARE(Editor().Tool(), TToolKind::View);
        QCOMPARE(field->text(), QStringLiteral("brfs"));
    }

    void toolBarChoosesTools() {
        // Hidden, so that the map view keeps its size, until a tool was chosen; then it stays.
        QToolBar* bar = Window->Find<QToolBar>("ToolBar_Edit");
        QVERIFY(bar && !bar->isVisible());
        Key(Qt::Key_S);
        QVERIFY(bar->isVisible());
        Window->Find<QAction>("Action_ToolFill")->trigger();
        QCOMPARE(Editor().Tool(), TToolKind::Fill);
        Window->Find<QAction>("Action_ToolView")->trigger();
        QCOMPARE(Editor().Tool(), TToolKind::View);
        QVERIFY(bar->isVisible());
    }

    void brushPaintsTheCellsItPasses_data() {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QPoint>("scroll");
        QTest::addColumn<TCells>("stroke");
        QTest::addColumn<TCells>("painted");
        QTest::newRow("1:1 click") << int(MapZoom::OneStep) << QPoint(0, 0) << TCells{{2, 3}}
                                   << TCells{{2, 3}};
        QTest::newRow("1:1 scrolled, drag along a row")
            << int(MapZoom::OneStep) << QPoint(300, 200) << TCells{{40, 27}, {43, 27}}
            << TCells{{40, 27}, {41, 27}, {42, 27}, {43, 27}};
        QTest::newRow("400% diagonal jump fills the gap")
            << int(MapZoom::OneStep + 3) << QPoint(0, 0) << TCells{{1, 1}, {4, 4}}
            << TCells{{1, 1}, {2, 2}, {3, 3}, {4, 4}};
        QTest::newRow("400% scrolled, back over painted cells")
            << int(MapZoom::OneStep + 3) << QPoint(1200, 800)
            << TCells{{40, 27}, {41, 27}, {40, 27}, {40, 28}} << TCells{{40, 27}, {41, 27}, {40, 28}};
        QTest::newRow("25%") << 0 << QPoint(0, 0) << TCells{{100, 90}, {101, 90}}
                             << TCells{{100, 90}, {101, 90}};
    }
    void brushPaintsTheCellsItPasses() {
        QFETCH(int, zoom);
        QFETCH(QPoint, scroll);
        QFETCH(TCells, stroke);
        QFETCH(TCells, painted);
        SetView(zoom, scroll);
        QCOMPARE(Window->Scroll(), scroll);
        ChooseTile(3);
        Key(Qt::Key_B);
        Drag(stroke);
        TMode7Data expected = Original;
        for (const QPoint& cell : painted)
            expected.Tilemap[static_cast<std::size_t>(cell.y() * Cells + cell.x())] = 3;
        // The list's selection held still under the moving pointer.
        QCOMPARE(Form().LV_Tiles->currentRow(), 3);
        VerifyStep(expected, painted.size() == 1 ? QStringLiteral("Paint 1 cell")
                                                 : QStringLiteral("Paint %1 cells").arg(painted.size()));
    }

    void rectangleFillsTheDraggedCells() {
        SetView(MapZoom::OneStep + 1, QPoint(100, 100));
        ChooseTile(3);
        Key(Qt::Key_R);
        Drag({{20, 15}, {25, 16}, {17, 13}});
        TMode7Data expected = Original;
        for (int row = 13; row <= 15; ++row)
            for (int column = 17; column <= 20; ++column)
                expected.Tilemap[static_cast<std::size_t>(row * Cells + column)] = 3;
        QVERIFY(!Editor().ShownRect());
        VerifyStep(expected, QStringLiteral("Rectangle of 12 cells"));
    }

    void fillTakesTheConnectedCells() {
        ChooseTile(3);
        Key(Qt::Key_F);
        Drag({{9, 2}});
        TMode7Data expected = Original;
        for (int row = 0; row < 4; ++row)
            for (int column = 8; column < 12; ++column)
                expected.Tilemap[static_cast<std::size_t>(row * Cells + column)] = 3;
        VerifyStep(expected, QStringLiteral("Fill 16 cells"));
    }

    void selectionCopiesPastesAndDeletes() {
        Key(Qt::Key_S);
        Drag({{3, 3}, {4, 4}});
        QVERIFY(Editor().ShownRect());
        Key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Editor().Copied().Tiles, (std::vector<std::uint8_t>{0, 1, 1, 2}));
        Key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Editor().Tool(), TToolKind::Brush);
        Drag({{20, 0}});
        TMode7Data expected = Original;
        const std::uint8_t block[] = {0, 1, 1, 2};
        for (int k = 0; k < 4; ++k)
            expected.Tilemap[static_cast<std::size_t>((k / 2) * Cells + 20 + k % 2)] = block[k];
        QVERIFY(Save() == Expected(expected));
        QCOMPARE(History().Count(), 1);
        QCOMPARE(UndoName(), QStringLiteral("Stamp 2 x 2 cells"));

        Key(Qt::Key_S);
        Drag({{9, 9}, {8, 8}});
        Key(Qt::Key_Delete);
        for (int row = 8; row <= 9; ++row)
            for (int column = 8; column <= 9; ++column)
                expected.Tilemap[static_cast<std::size_t>(row * Cells + column)] = 0;
        QVERIFY(Save() == Expected(expected));
        QCOMPARE(History().Count(), 2);
        QCOMPARE(UndoName(), QStringLiteral("Delete 4 cells"));
        Key(Qt::Key_Z, Qt::ControlModifier);
        Key(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Save() == Expected(Original));
    }

    void rightClickPicksTheBrush() {
        ChooseTile(3);
        Key(Qt::Key_B);
        Drag({{5, 0}}, Qt::RightButton);
        QCOMPARE(Form().LV_Tiles->currentRow(), 1);
        QVERIFY(Form().LV_Tiles->currentItem()->isSelected());
        QCOMPARE(History().Count(), 0);
        Drag({{0, 0}});
        QCOMPARE(TileAt(Form().Data, 0, 0), std::uint8_t{1});
    }

    void hoverKeepsTheBrushOnlyInATool() {
        ChooseTile(3);
        Key(Qt::Key_B);
        Send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, VisibleAt({5, 0}));
        QCOMPARE(Form().LV_Tiles->currentRow(), 3);
        Key(Qt::Key_Escape);
        Send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, VisibleAt({5, 0}));
        QCOMPARE(Form().LV_Tiles->currentRow(), 1);
    }

    void middleButtonAndSpaceDragTheView_data() {
        QTest::addColumn<bool>("space");
        QTest::newRow("middle button") << false;
        QTest::newRow("space and left button") << true;
    }
    void middleButtonAndSpaceDragTheView() {
        QFETCH(bool, space);
        SetView(MapZoom::OneStep, QPoint(100, 100));
        Key(Qt::Key_B);
        // The tool bar's coming scrolls the map by its height, so that the map keeps its place.
        const QPoint start = Window->Scroll();
        const Qt::MouseButton button = space ? Qt::LeftButton : Qt::MiddleButton;
        if (space) QTest::keyPress(Form().Image_Tilemap, Qt::Key_Space);
        Send(QEvent::MouseButtonPress, button, button, QPoint(200, 150));
        Send(QEvent::MouseMove, Qt::NoButton, button, QPoint(180, 120));
        Send(QEvent::MouseButtonRelease, button, Qt::NoButton, QPoint(180, 120));
        if (space) QTest::keyRelease(Form().Image_Tilemap, Qt::Key_Space);
        QCOMPARE(Window->Scroll(), start + QPoint(20, 30));
        QCOMPARE(History().Count(), 0);
        // The tool's cursor comes back after the view's hand.
        QApplication::processEvents();
        QCOMPARE(Form().Image_Tilemap->cursor().shape(), Qt::CrossCursor);
        QVERIFY(Save() == Expected(Original));
    }

    void tileEditorDrawsEveryCellOfTheTile() {
        ChooseTile(1);
        Key(Qt::Key_T);
        TTileEditor* editor = Editor().TileEditor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->Tile(), 1);
        auto* swatch = editor->findChild<QWidget*>(QStringLiteral("TileEditorSwatch"));
        auto* canvas = editor->findChild<QWidget*>(QStringLiteral("TileCanvas"));
        QTest::mouseClick(swatch, Qt::LeftButton, {}, QPoint(5 * 10 + 2, 2 * 10 + 2)); // entry 37
        QCOMPARE(editor->Entry(), 37);
        // One drag over three pixels is one step.
        constexpr int side = TTileEditor::PixelSide;
        QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(0 * side + 3, 2 * side + 3));
        QMouseEvent move(QEvent::MouseMove, QPointF(1 * side + 3, 2 * side + 3), QPointF(), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QMouseEvent further(QEvent::MouseMove, QPointF(1 * side + 3, 3 * side + 3), QPointF(), Qt::NoButton,
                            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &further);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(1 * side + 3, 3 * side + 3));
        TMode7Data expected = Original;
        for (int pixel : {2 * 8 + 0, 2 * 8 + 1, 3 * 8 + 1})
            expected.Tiles[static_cast<std::size_t>(64 + pixel)] = 37;
        // Right-click picks the colour under the pointer.
        QTest::mouseClick(canvas, Qt::RightButton, {}, QPoint(7 * side + 3, 7 * side + 3));
        QCOMPARE(editor->Entry(), int(Original.Tiles[64 + 63]));
        VerifyStep(expected, QStringLiteral("Draw tile 1"));
    }

    void doubleClickInTheTileListOpensTheTileEditor() {
        QListWidgetItem* item = Form().LV_Tiles->item(2);
        Form().LV_Tiles->scrollToItem(item);
        const QRect rect = Form().LV_Tiles->visualItemRect(item);
        // The list takes a double click on the row its button went down on.
        QTest::mouseClick(Form().LV_Tiles->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(Form().LV_Tiles->viewport(), Qt::LeftButton, {}, rect.center());
        QVERIFY(Editor().TileEditor() && Editor().TileEditor()->isVisible());
        QCOMPARE(Editor().TileEditor()->Tile(), 2);
    }

    void colourEditorSetsTheConsoleColour() {
        const QSize swatch = Form().Image_Palette->size();
        // Entry 24: row 1, column 8 of the 16 x 16 swatch.
        QTest::mouseDClick(Form().Image_Palette, Qt::LeftButton, {},
                           QPoint(swatch.width() * 8 / 16 + 1, swatch.height() * 1 / 16 + 1));
        TColourEditor* editor = Editor().ColourEditor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->Entry(), 24);
        // A slider drag is one step, whatever the values passed.
        QSlider* red = editor->Sliders[0];
        emit red->sliderPressed();
        red->setValue(3);
        red->setValue(17);
        red->setValue(31);
        emit red->sliderReleased();
        editor->Fields[2]->setValue(0); // a field change is a step of its own
        TMode7Data expected = Original;
        std::uint16_t word = EncodeColor(Original.Palette[24]);
        word = static_cast<std::uint16_t>((word & ~0x7C1Fu) | 31u);
        DecodeColor(word, expected.Palette[24]);
        QVERIFY(Save() == Expected(expected));
        QCOMPARE(History().Count(), 2);
        QCOMPARE(UndoName(), QStringLiteral("Colour 24"));
        QCOMPARE(editor->Word->text(),
                 QStringLiteral("colour 24: $%1")
                     .arg(QString::number(word, 16).rightJustified(4, QLatin1Char('0')).toUpper()));
        QCOMPARE(Form().Image_Tilemap->Image().colorTable().at(24),
                 qRgb(expected.Palette[24].Red, expected.Palette[24].Green, expected.Palette[24].Blue));
        Key(Qt::Key_Z, Qt::ControlModifier);
        Key(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Save() == Expected(Original));
        QCOMPARE(editor->Fields[0]->value(), EncodeColor(Original.Palette[24]) & 31);
    }

    void aLoadClearsTheHistory() {
        ChooseTile(3);
        Key(Qt::Key_B);
        Drag({{0, 0}});
        QCOMPARE(History().Count(), 1);
        TMode7Data other;
        other.WriteTilemapFile(Folder->Path("zero.bin"));
        TDialogScript dialogs;
        dialogs.Choose(Folder->Path("zero.bin"));
        // After the question about the unsaved edit, answered Discard.
        TBoxRecorder boxes;
        boxes.Answers = {ModalResult::No};
        Form().GUI_LoadTilemap();
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QCOMPARE(History().Count(), 0);
    }

    void settingsSectionOnlyOnceAToolWasUsed_data() {
        QTest::addColumn<bool>("used");
        QTest::newRow("no tool") << false;
        QTest::newRow("a tool") << true;
    }
    void settingsSectionOnlyOnceAToolWasUsed() {
        QFETCH(bool, used);
        if (used) {
            Key(Qt::Key_F);
            Key(Qt::Key_Escape);
        }
        Form().close();
        const std::vector<std::uint8_t> bytes = Window->Settings().SaveToBytes();
        const QByteArray text(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<qsizetype>(bytes.size()));
        QCOMPARE(text.contains("[Form_Main_Editing]"), used);
        if (used) QVERIFY(text.contains("[Form_Main_Editing]\r\nTool=View\r\n"));
    }

    void theLastToolComesBack() {
        Window.reset();
        Window = std::make_unique<TWindowFixture>("[Form_Main_Editing]\r\nTool=Fill\r\n");
        QCOMPARE(Editor().Tool(), TToolKind::Fill);
        QVERIFY(Window->Find<QAction>("Action_ToolFill")->isChecked());
        QCOMPARE(Form().Image_Tilemap->cursor().shape(), Qt::CrossCursor);
    }
};

TARNWICK_TEST_MAIN(TestEditing)
#include "editing_test.moc"
