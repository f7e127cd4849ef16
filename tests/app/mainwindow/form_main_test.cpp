// The main window as the user meets it: what it shows right after start, how its views follow the
// workspace, its keyboard handling, its layout when resized, and its creation and close handlers.

#include "AppTestMain.h"
#include "CommandHarness.h"
#include "ImageControl.h"
#include "TempDir.h"
#include "WindowFixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>
#include <cstdlib>
#include <sstream>

namespace {

// Drops the entry's fourth member. qRgb sets alpha to 255, so the result equals what QImage::pixel
// returns for an opaque pixel of that colour.
QRgb ColorOf(const TColorEntry& entry) {
    return qRgb(entry.Red, entry.Green, entry.Blue);
}

// The label is looked up by object name. An absent label gives a text that no test expects, which
// keeps it apart from a label that is there but empty, the state expected right after start.
QString StatusTextOf(const TForm_Main& form) {
    auto* label = form.StatusBar->findChild<QLabel*>(QStringLiteral("SimpleText"));
    return label ? label->text() : QStringLiteral("(no simple text)");
}

// Splits at line feeds. A final line feed adds no empty line at the end, while empty lines in
// between are kept and so show up in a comparison.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline removes just the line feed, so with CRLF text the carriage return would stay
        // behind and break the comparison with plain literals.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The palette that the tests load in place of a palette file: every entry different from the
// default one.
TPalette ShiftedPalette() {
    // Red equals the index, so no two entries are alike and a pixel drawn with the wrong index
    // shows. Entry 42, for example, is (42, 213, 21).
    TPalette palette{};
    for (int n = 0; n < 256; ++n)
        palette[static_cast<std::size_t>(n)] = {static_cast<std::uint8_t>(n),
                                                static_cast<std::uint8_t>(255 - n),
                                                static_cast<std::uint8_t>(n / 2), 0};
    return palette;
}

// Runs the message loop until the window ends it; a loop that nobody ends returns -1.
int RunLoopWith(const std::function<void()>& action) {
    // Queued rather than called here: a request to end the loop made before exec() starts would be
    // lost.
    QTimer::singleShot(0, action);
    QTimer::singleShot(5000, [] { QCoreApplication::exit(-1); });
    return QApplication::exec();
}

} // namespace

// QtTest runs the private slots in the order of their declaration, and a slot whose name ends in
// _data supplies the rows for the slot without that ending. Every test builds its own window, so
// none depends on what an earlier one left in a workspace or in the settings. Tests that need
// keyboard focus use ShowActive(); for the others a plain show() is enough.
class TestFormMain : public QObject {
    Q_OBJECT

  private slots:
    void showsPlainStateAfterStart();
    void swatchShowsPaletteAsSixPixelBlocks();
    void mapViewSharesThePicturePixels();
    void refreshViewsShowsTileCount_data();
    void refreshViewsShowsTileCount();
    void refreshViewsRebuildsThumbnailsOnlyWhenAsked();
    void tileListRowsAreFullWidthAndSelectionStaysVisible();
    void escapeEndsLoopWithoutCloseHandler_data();
    void escapeEndsLoopWithoutCloseHandler();
    void otherKeysReachTheControls();
    void accelerators_data();
    void accelerators();
    void tabOrder();
    void minimumSize();
    void resizeGrowsOnlyMapViewAndTileList_data();
    void resizeGrowsOnlyMapViewAndTileList();
    void scrollStepsFollowVisibleExtent();
    void closeStoresDialogsInOrder();
    void creationRestoresDialogsAndSurvivesBadEntry();
    void handlerErrorsReachErrorBox();
    void mapViewForwardsMouseInMapCoordinates();
};

// Pins the state before any command has run; the other tests take it for granted, for instance
// that row 0 of the tile list is the current one.
void TestFormMain::showsPlainStateAfterStart() {
    TWindowFixture window;
    QVERIFY(window.ShowActive());
    TForm_Main& form = *window.Form;

    QCOMPARE(form.windowTitle(), QStringLiteral("tarnwick v1.0"));
    // Empty, not "(no simple text)": the label has to exist already.
    QCOMPARE(StatusTextOf(form), QString());

    QCOMPARE(form.LV_Tiles->count(), 256);
    QCOMPARE(form.ImageList_Tiles.size(), std::size_t(256));
    for (int k = 0; k < 256; ++k)
        QCOMPARE(form.LV_Tiles->item(k)->text(), QStringLiteral(" ") + QString::number(k));
    // The first thumbnail is checked pixel by pixel and then serves as the model for the other
    // 255.
    const QImage first = form.ImageList_Tiles[0].toImage();
    QCOMPARE(first.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            QCOMPARE(first.pixel(x, y), qRgb(0, 0, 240));
    for (const QPixmap& thumbnail : form.ImageList_Tiles)
        QCOMPARE(thumbnail.toImage(), first);

    // A list widget keeps its current row apart from its selection, so both are checked.
    QCOMPARE(form.LV_Tiles->currentRow(), 0);
    QCOMPARE(form.LV_Tiles->selectedItems().size(), 1);
    QVERIFY(form.LV_Tiles->item(0)->isSelected());
    // Qt reports a focus widget only while a window of the application is active, hence
    // ShowActive() above.
    QCOMPARE(QApplication::focusWidget(), window.Find<QPushButton>("Btn_LoadPicture"));

    // The map view idles under the open hand.
    const QCursor hand = CustomCursor(CursorHand);
    // Hot spot and pixels are compared, so the check does not ask for both to be the same cursor
    // object.
    QCOMPARE(form.Image_Tilemap->cursor().hotSpot(), QPoint(16, 16));
    QCOMPARE(form.Image_Tilemap->cursor().pixmap().toImage(), hand.pixmap().toImage());
}

void TestFormMain::swatchShowsPaletteAsSixPixelBlocks() {
    TWindowFixture window;
    window.Form->show();
    // grab() renders the control as it appears, enlargement included; the image behind it has one
    // pixel per palette entry, 16 x 16 in all.
    const QImage swatch = window.Form->Image_Palette->grab().toImage();
    QCOMPARE(swatch.size(), QSize(96, 96));
    const TPalette palette = TMode7Data::DefaultPalette();
    // Entry y * 16 + x covers the block of 6 x 6 pixels at (6x, 6y): its corners and the pixels
    // just outside it tell the block edges apart.
    for (int entry : {0, 1, 15, 16, 240, 255}) {
        // Column and row of the entry, times the block size: entry 240 has column 0 and row 15, so
        // its block starts at (0, 90); entry 255 starts at (90, 90) and ends at (95, 95).
        const int left = 6 * (entry % 16);
        const int top = 6 * (entry / 16);
        for (QPoint p :
             {QPoint(left, top), QPoint(left + 5, top), QPoint(left, top + 5), QPoint(left + 5, top + 5)})
            QCOMPARE(swatch.pixel(p), ColorOf(palette[static_cast<std::size_t>(entry)]));
    }
    QCOMPARE(swatch.pixel(6, 0), ColorOf(palette[1]));
    QCOMPARE(swatch.pixel(0, 6), ColorOf(palette[16]));
    // A literal colour for the last entry. The checks above take their expectation from
    // DefaultPalette() itself and would follow a change in it.
    QCOMPARE(swatch.pixel(95, 95), qRgb(240, 240, 0));
}

// A new palette has to change the colours on screen without touching or copying the picture's
// bytes, which are palette indices.
void TestFormMain::mapViewSharesThePicturePixels() {
    TWindowFixture window;
    TForm_Main& form = *window.Form;
    // Written straight into the buffer, to be found again as a pixel of the shown image.
    form.Data.MapPicture.Row(3)[7] = 42;
    // A copy, not a reference: it is compared after the refresh to prove that the refresh left the
    // indices alone.
    const std::vector<std::uint8_t> before(form.Data.MapPicture.Data(),
                                           form.Data.MapPicture.Data() + form.Data.MapPicture.ByteCount());

    form.Data.Palette = ShiftedPalette();
    form.RefreshViews(false);

    const QImage& shown = form.Image_Tilemap->Image();
    QCOMPARE(shown.size(), QSize(1024, 1024));
    QCOMPARE(form.Image_Tilemap->size(), QSize(1024, 1024));
    // Equal addresses prove that the image wraps the workspace's own buffer. constBits() matters
    // here, because bits() may make a QImage detach into a copy of its own. With shared memory,
    // the buffer has to outlive the image and must not move beneath it.
    QVERIFY(shown.constBits() == form.Data.MapPicture.Data());
    QVERIFY(std::equal(before.begin(), before.end(), form.Data.MapPicture.Data()));
    // Row 3, byte 7 is x = 7, y = 3. Index 42 now shows as (42, 213, 21).
    QCOMPARE(shown.pixel(7, 3), ColorOf(ShiftedPalette()[42]));
    QCOMPARE(shown.pixel(0, 0), ColorOf(ShiftedPalette()[0]));
    // The palette view follows the same refresh: the last of its 16 x 16 pixels is entry 255.
    QCOMPARE(form.Image_Palette->Image().pixel(15, 15), ColorOf(ShiftedPalette()[255]));
}

// The count is shown as it stands, not capped at the 256 tiles of a bank. The largest row is one
// tile per cell of the 128 x 128 map.
void TestFormMain::refreshViewsShowsTileCount_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("no import yet") << 0 << " tiles: 0";
    QTest::newRow("full bank") << 256 << " tiles: 256";
    QTest::newRow("more than the bank holds") << 300 << " tiles: 300";
    QTest::newRow("every cell distinct") << 16384 << " tiles: 16384";
}

void TestFormMain::refreshViewsShowsTileCount() {
    QFETCH(int, count);
    QFETCH(QString, text);
    TWindowFixture window;
    // Set directly, without an import, so that the text depends on nothing but this field and the
    // refresh.
    window.Form->Data.TileCount = count;
    window.Form->RefreshViews(false);
    QCOMPARE(StatusTextOf(*window.Form), text);
}

// Tiles and palette are changed together, then refreshed twice: with false the thumbnail must stay
// as it was, with true it must show both changes. Code that changes either therefore has to ask
// for the rebuild, or the list goes stale.
void TestFormMain::refreshViewsRebuildsThumbnailsOnlyWhenAsked() {
    TWindowFixture window;
    TForm_Main& form = *window.Form;
    // Tile 5 holds the indices 0 to 63 in reading order.
    for (int i = 0; i < 64; ++i)
        form.Data.Tiles[static_cast<std::size_t>(5 * 64 + i)] = static_cast<std::uint8_t>(i);
    form.Data.Palette = ShiftedPalette();
    // Taken before the refresh, as the picture that a refresh without rebuilding must preserve.
    const QImage plain = form.ImageList_Tiles[5].toImage();

    form.RefreshViews(false);
    QCOMPARE(form.ImageList_Tiles[5].toImage(), plain);

    form.RefreshViews(true);
    // A rebuild replaces the thumbnails; appending them would give 512.
    QCOMPARE(form.ImageList_Tiles.size(), std::size_t(256));
    // In the loop below, dividing by 4 leads from a thumbnail pixel back to its tile pixel. At x =
    // 31, y = 5 that is row 1, column 7, so index 15 and colour (15, 240, 7).
    const QImage thumbnail = form.ImageList_Tiles[5].toImage();
    QCOMPARE(thumbnail.size(), QSize(32, 32));
    // Each tile pixel is a 4 x 4 block, no smoothing between blocks.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            QCOMPARE(thumbnail.pixel(x, y),
                     ColorOf(ShiftedPalette()[static_cast<std::size_t>((y / 4) * 8 + x / 4)]));
    // The other slots hold zero tiles, now in the new colour of entry 0.
    QCOMPARE(form.ImageList_Tiles[4].toImage().pixel(31, 31), ColorOf(ShiftedPalette()[0]));
}

void TestFormMain::tileListRowsAreFullWidthAndSelectionStaysVisible() {
    TWindowFixture window;
    QVERIFY(window.ShowActive());
    QListWidget* list = window.Form->LV_Tiles;
    // Row 1 is not selected and serves as the plain counterpart to row 0.
    const QRect row = list->visualItemRect(list->item(1));
    QCOMPARE(row.height(), 32);
    QCOMPARE(row.width(), list->viewport()->width());
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    // Renaming is ruled out twice, by the view having no edit triggers and by the item lacking the
    // editable flag.
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!(list->item(0)->flags() & Qt::ItemIsEditable));

    // The focus is on "picture", not on the list; the selected row is highlighted all the same, over
    // its whole width: the caption filled, the opaque thumbnail tinted. The grid line runs under
    // the whole row of every item, thumbnail included.
    QVERIFY(!list->hasFocus());
    // The viewport is grabbed, not the list: visualItemRect() gives viewport coordinates, which
    // can then be used on the image without an offset for the frame.
    const QImage shown = list->viewport()->grab().toImage();
    const QRect first = list->visualItemRect(list->item(0));
    // The active group is named explicitly because the list has no focus here, and the selection
    // has to be drawn in the active colour even so.
    const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
    const QColor grid = list->palette().color(QPalette::Button);
    const QColor thumbnail(0, 0, 240);
    // Half strength means the mean of both colours in each channel: blue 240 under a highlight
    // with blue 0 would give 120.
    const QColor tinted((thumbnail.red() + highlight.red()) / 2, (thumbnail.green() + highlight.green()) / 2,
                        (thumbnail.blue() + highlight.blue()) / 2);
    // A precondition of the table below: if the grid had the colour of a plain caption or
    // thumbnail, its checks would pass with no grid drawn.
    QVERIFY(grid != QColor(Qt::white) && grid != thumbnail);
    struct TPixel {
        const char* What;
        QPoint At;
        QColor Expected;
    };
    // QRect's right() and bottom() are the last column and line inside the rectangle. In a row 32
    // high the bottom line belongs to the grid, so the thumbnail is last seen at bottom() - 1, and
    // its last column is left() + 31.
    const TPixel pixels[] = {
        {"selected caption", {first.right() - 2, first.top() + 2}, highlight},
        {"selected thumbnail, top left", first.topLeft(), tinted},
        {"selected thumbnail, bottom right", {first.left() + 31, first.bottom() - 1}, tinted},
        {"grid under the selected thumbnail", {first.left() + 2, first.bottom()}, grid},
        {"grid under the selected caption", {first.right() - 2, first.bottom()}, grid},
        {"plain caption", {row.right() - 2, row.top() + 2}, QColor(Qt::white)},
        {"plain thumbnail, top left", row.topLeft(), thumbnail},
        {"plain thumbnail, bottom right", {row.left() + 31, row.bottom() - 1}, thumbnail},
        {"grid under the plain thumbnail", {row.left(), row.bottom()}, grid},
        {"grid under the plain caption", {row.right(), row.bottom()}, grid},
    };
    for (const TPixel& pixel : pixels) {
        const QColor seen(shown.pixel(pixel.At));
        // The half-strength tint may round either way.
        const bool near = std::abs(seen.red() - pixel.Expected.red()) <= 1 &&
                          std::abs(seen.green() - pixel.Expected.green()) <= 1 &&
                          std::abs(seen.blue() - pixel.Expected.blue()) <= 1;
        // All the pixels share this one check, so the message names the spot along with both
        // colours.
        QVERIFY2(near, qPrintable(QStringLiteral("%1: %2 instead of %3")
                                      .arg(QLatin1String(pixel.What), seen.name(), pixel.Expected.name())));
    }
}

// The key is sent to different child controls, and once with modifiers held: neither the focus nor
// Shift and Ctrl may keep Escape from working.
void TestFormMain::escapeEndsLoopWithoutCloseHandler_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("on the focused button") << "Btn_LoadPicture" << int(Qt::NoModifier);
    QTest::newRow("on the tile list") << "LV_Tiles" << int(Qt::NoModifier);
    QTest::newRow("with shift and control") << "Btn_SaveVRAM" << int(Qt::ShiftModifier | Qt::ControlModifier);
}

// Escape ends the message loop directly, which is a different way out from close(): the window
// stays visible and nothing is written to the settings.
void TestFormMain::escapeEndsLoopWithoutCloseHandler() {
    QFETCH(QString, target);
    QFETCH(int, modifiers);
    TWindowFixture window;
    QVERIFY(window.ShowActive());
    QWidget* widget = window.Form->findChild<QWidget*>(target);
    QVERIFY(widget);
    widget->setFocus();

    // The key is pressed from inside the running loop, since there must be a loop for it to end.
    const int code =
        RunLoopWith([&] { QTest::keyClick(widget, Qt::Key_Escape, Qt::KeyboardModifiers(modifiers)); });

    // 0 comes from the window's own request; -1 would mean that the time limit of RunLoopWith
    // ended the loop.
    QCOMPARE(code, 0);
    QVERIFY(window.Form->isVisible());
    // The close handler would have stored the seven dialogs.
    QCOMPARE(window.Settings().SaveToText(), std::string());
}

// The counterpart to the Escape test: the window's key handling must pass on what it does not use.
// Two presses of Down from row 0 lead to row 2.
void TestFormMain::otherKeysReachTheControls() {
    TWindowFixture window;
    QVERIFY(window.ShowActive());
    QListWidget* list = window.Form->LV_Tiles;
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 2);
    QVERIFY(window.Form->isVisible());
}

// In every row the expected control differs from the one focused before, so a key that does
// nothing cannot pass.
void TestFormMain::accelerators_data() {
    QTest::addColumn<QString>("focusedBefore");
    QTest::addColumn<char>("letter");
    QTest::addColumn<QString>("focusedAfter");
    QTest::newRow("Alt+T from picture") << "Btn_LoadPicture" << 't' << "LV_Tiles";
    QTest::newRow("Alt+L from the list") << "LV_Tiles" << 'l' << "Btn_LoadPicture";
    QTest::newRow("Alt+S from the list") << "LV_Tiles" << 's' << "Btn_SaveVRAM";
    // Within its own group the accelerator still leads to the group's first control.
    QTest::newRow("Alt+L from palette") << "Btn_LoadPalette" << 'l' << "Btn_LoadPicture";
    QTest::newRow("Alt+S from save palette") << "Btn_SavePalette" << 's' << "Btn_SaveVRAM";
}

void TestFormMain::accelerators() {
    QFETCH(QString, focusedBefore);
    QFETCH(char, letter);
    QFETCH(QString, focusedAfter);
    TWindowFixture window;
    QVERIFY(window.ShowActive());
    QWidget* before = window.Form->findChild<QWidget*>(focusedBefore);
    before->setFocus();
    // Waits for the focus to arrive before the key is sent; otherwise the final comparison could
    // be met by a focus left over from the start.
    QTRY_COMPARE(QApplication::focusWidget(), before);

    QTest::keyClick(before, letter, Qt::AltModifier);

    QTRY_COMPARE(QApplication::focusWidget(), window.Form->findChild<QWidget*>(focusedAfter));
}

void TestFormMain::tabOrder() {
    TWindowFixture window;
    QVERIFY(window.ShowActive());
    // Starting on the last control of the expected list makes the first Tab wrap round to
    // "picture", and the ninth returns here, so the whole ring is checked.
    window.Form->LV_Tiles->setFocus();
    // The map view comes after the buttons, so that it can be scrolled without a mouse.
    const QStringList expected{"Btn_LoadPicture", "Btn_LoadVRAM", "Btn_LoadTilemap",
                               "Btn_LoadPalette", "Btn_SaveVRAM", "Btn_SaveTilemap",
                               "Btn_SavePalette", "ScrollBox",    "LV_Tiles"};
    QStringList seen;
    for (int i = 0; i < expected.size(); ++i) {
        // Sent to whichever control has the focus by now, so each step builds on the one before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    QCOMPARE(seen, expected);
}

void TestFormMain::minimumSize() {
    TWindowFixture window;
    window.Form->show();
    // The client size of the design below the menu bar.
    const int bar = window.Form->menuBar()->height();
    QVERIFY(bar > 0);
    QCOMPARE(window.Form->minimumSize(), QSize(792, 573 + bar));
    // Smaller than the minimum both ways, so the window has to settle at exactly the minimum.
    window.Form->resize(300, 200);
    QTRY_COMPARE(window.Form->size(), QSize(792, 573 + bar));
}

// In the last row the scroll box becomes 1268 wide, more than the 1024 pixels of the map, and
// still has to take all the extra width.
void TestFormMain::resizeGrowsOnlyMapViewAndTileList_data() {
    QTest::addColumn<QSize>("client");
    QTest::newRow("design size") << QSize(792, 573);
    QTest::newRow("wider and higher") << QSize(1200, 900);
    QTest::newRow("wider than the map") << QSize(1400, 700);
}

// The extra width goes to the map's group and the extra height to the map and the tile list;
// everything else keeps its size and at most moves. The first row has no growth and so checks the
// design itself.
void TestFormMain::resizeGrowsOnlyMapViewAndTileList() {
    QFETCH(QSize, client);
    TWindowFixture window;
    window.Form->show();
    const int bar = window.Form->menuBar()->height();
    // The sizes in the table leave out the menu bar, so its height is added on top.
    window.Form->resize(client + QSize(0, bar));
    QTRY_COMPARE(window.Form->size(), client + QSize(0, bar));
    // Lets pending layout work finish before any geometry is read.
    QApplication::processEvents();
    // geometry() is relative to the parent widget, which is why the panels inside a moving group
    // keep the same expected position.
    const auto geometry = [&](const char* name) { return window.Find<QWidget>(name)->geometry(); };
    // For a client of 1200 x 900 the growth is 408 and 327.
    const int grownX = client.width() - 792;
    const int grownY = client.height() - 573;

    QCOMPARE(window.Form->StatusBar->height(), 19);
    // The central area lies below the menu bar.
    QCOMPARE(geometry("Panel_Top"), QRect(0, bar, client.width(), 554 + grownY));
    // Fixed at 116 wide and moved by the growth: 676 + 116 is the design width of 792.
    QCOMPARE(geometry("Panel_Right"), QRect(676 + grownX, 0, 116, 554 + grownY));
    QCOMPARE(geometry("GBox_Tilemap"), QRect(0, 0, 676 + grownX, 554 + grownY));
    QCOMPARE(geometry("ScrollBox"), QRect(8, 16, 660 + grownX, 530 + grownY));
    QCOMPARE(geometry("GBox_Palette"), QRect(0, 0, 116, 124));
    QCOMPARE(geometry("Panel_Palette"), QRect(8, 16, 100, 100));
    // The four groups of the right column are 124, 206, 124 and 100 high, together 554. This one
    // takes all the extra height, and the two below it move down by the same amount.
    QCOMPARE(geometry("GBox_Tiles"), QRect(0, 124, 116, 206 + grownY));
    QCOMPARE(geometry("LV_Tiles"), QRect(8, 16, 100, 182 + grownY));
    QCOMPARE(geometry("GBox_Load"), QRect(0, 330 + grownY, 116, 124));
    QCOMPARE(geometry("Panel_Load"), QRect(8, 16, 100, 100));
    QCOMPARE(geometry("GBox_Save"), QRect(0, 454 + grownY, 116, 100));
    QCOMPARE(geometry("Panel_Save"), QRect(8, 16, 100, 76));
    // The buttons fill the panels' inner areas (inside a border of 2) exactly.
    QCOMPARE(geometry("Btn_LoadPicture"), QRect(2, 2, 96, 24));
    // The fourth button starts at 2 + 3 * 24 = 74 and ends at 98, where the lower border of the
    // 100 high panel begins.
    QCOMPARE(geometry("Btn_LoadPalette"), QRect(2, 74, 96, 24));
    QCOMPARE(geometry("Btn_SavePalette"), QRect(2, 50, 96, 24));
    QCOMPARE(geometry("Image_Palette"), QRect(2, 2, 96, 96));
}

void TestFormMain::scrollStepsFollowVisibleExtent() {
    TWindowFixture window;
    window.Form->show();
    QScrollArea* box = window.Form->ScrollBox;
    const QSize bar(0, window.Form->menuBar()->height());
    // The window grows and then shrinks again, so the steps have to be worked out anew at each
    // resize and not just once. At 1000 wide the scroll box is 868, still less than the map, so
    // there is something to scroll in every case.
    for (QSize client : {QSize(792, 573), QSize(1000, 800), QSize(900, 600)}) {
        window.Form->resize(client + bar);
        QTRY_COMPARE(window.Form->size(), client + bar);
        QApplication::processEvents();
        const QSize visible = box->viewport()->size();
        QScrollBar* horizontal = box->horizontalScrollBar();
        QScrollBar* vertical = box->verticalScrollBar();
        // The last position shows the map's far edge with nothing beyond it.
        QCOMPARE(horizontal->maximum(), 1024 - visible.width());
        QCOMPARE(vertical->maximum(), 1024 - visible.height());
        QCOMPARE(horizontal->pageStep(), visible.width() * 9 / 10);
        // Each division truncates: a visible width of 643 would give a page of 578 and a single
        // step of 57.
        QCOMPARE(horizontal->singleStep(), visible.width() * 9 / 10 / 10);
        QCOMPARE(vertical->pageStep(), visible.height() * 9 / 10);
        QCOMPARE(vertical->singleStep(), visible.height() * 9 / 10 / 10);
    }
}

void TestFormMain::closeStoresDialogsInOrder() {
    const QByteArray home = qgetenv("HOME");
    // Changed just while the window is created, and put back before it closes. That the made-up
    // folder is still expected in the settings shows that the dialogs take it at creation. The
    // slash at its end is dropped.
    qputenv("HOME", "/nowhere/home/");
    TWindowFixture window;
    qputenv("HOME", home);
    window.Form->show();
    // One value differs from its default, to show that closing stores the current state and not
    // the defaults.
    window.Form->Dlg_SaveVRAM.FilterIndex = 2;

    QVERIFY(window.Form->close());

    // Dialogs and the three entries of each are in alphabetical order, not the order of the
    // buttons. The whole text is compared, so an extra or absent line fails as well.
    const std::vector<std::string> expected{
        "[Form_Main]",
        "Dlg_LoadPalette.FileName=palette.bin",
        "Dlg_LoadPalette.FilterIndex=1",
        "Dlg_LoadPalette.InitialDir=/nowhere/home",
        "Dlg_LoadPicture.FileName=",
        "Dlg_LoadPicture.FilterIndex=1",
        "Dlg_LoadPicture.InitialDir=/nowhere/home",
        "Dlg_LoadTilemap.FileName=tilemap.bin",
        "Dlg_LoadTilemap.FilterIndex=1",
        "Dlg_LoadTilemap.InitialDir=/nowhere/home",
        "Dlg_LoadVRAM.FileName=vram.bin",
        "Dlg_LoadVRAM.FilterIndex=1",
        "Dlg_LoadVRAM.InitialDir=/nowhere/home",
        "Dlg_SavePalette.FileName=palette.bin",
        "Dlg_SavePalette.FilterIndex=1",
        "Dlg_SavePalette.InitialDir=/nowhere/home",
        "Dlg_SaveTilemap.FileName=tilemap.bin",
        "Dlg_SaveTilemap.FilterIndex=1",
        "Dlg_SaveTilemap.InitialDir=/nowhere/home",
        "Dlg_SaveVRAM.FileName=vram.bin",
        "Dlg_SaveVRAM.FilterIndex=2",
        "Dlg_SaveVRAM.InitialDir=/nowhere/home",
    };
    QCOMPARE(Lines(window.Settings().SaveToText()), expected);
}

void TestFormMain::creationRestoresDialogsAndSurvivesBadEntry() {
    // Restored in the order palette, picture, tilemap, VRAM (loads), then the saves: the bad
    // filter index of the tilemap dialog stops the restoring there.
    const std::string settings = "[Form_Main]\r\n"
                                 "Dlg_LoadPalette.FileName=colours.bin\r\n"
                                 "Dlg_LoadPalette.FilterIndex=2\r\n"
                                 "Dlg_LoadPicture.InitialDir=/pictures/\r\n"
                                 "Dlg_LoadTilemap.FileName=map.bin\r\n"
                                 "Dlg_LoadTilemap.InitialDir=/maps\r\n"
                                 "Dlg_LoadTilemap.FilterIndex=two\r\n"
                                 "Dlg_LoadVRAM.FileName=level.bin\r\n"
                                 "Dlg_SaveVRAM.FilterIndex=2\r\n";
    // Has to exist before the window, because the box appears while the window is being made.
    TBoxRecorder boxes;
    TWindowFixture window(settings);
    TForm_Main& form = *window.Form;

    QCOMPARE(boxes.Boxes.size(), std::size_t(1));
    QVERIFY(boxes.Boxes[0].FromApplication);
    QCOMPARE(boxes.Boxes[0].Caption, QStringLiteral("tarnwick v1.0"));
    QCOMPARE(boxes.Boxes[0].Text, QStringLiteral("''two'' is not a valid integer value."));

    // Comes before the bad entry in the restoring order, so both of its values are taken over.
    QCOMPARE(form.Dlg_LoadPalette.FileName, std::string("colours.bin"));
    QCOMPARE(form.Dlg_LoadPalette.FilterIndex, 2);
    QCOMPARE(form.Dlg_LoadPicture.InitialDir, std::string("/pictures"));
    // Name and folder are taken over although the same dialog has the bad entry: they are read
    // before the filter index, which keeps its default of 1.
    QCOMPARE(form.Dlg_LoadTilemap.FileName, std::string("map.bin"));
    QCOMPARE(form.Dlg_LoadTilemap.InitialDir, std::string("/maps"));
    QCOMPARE(form.Dlg_LoadTilemap.FilterIndex, 1);
    // Comes after the bad entry, so "level.bin" is not taken over and the default name stays. The
    // same goes for the filter index of the VRAM save dialog below.
    QCOMPARE(form.Dlg_LoadVRAM.FileName, std::string("vram.bin"));
    QCOMPARE(form.Dlg_SaveVRAM.FilterIndex, 1);

    // The window was made all the same, caption included.
    QCOMPARE(form.windowTitle(), QStringLiteral("tarnwick v1.0"));
    QCOMPARE(form.LV_Tiles->count(), 256);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

void TestFormMain::handlerErrorsReachErrorBox() {
    TTempDir folder;
    TWindowFixture window;
    QVERIFY(window.ShowActive());
    TDialogScript dialogs;
    // Nothing was written to this new folder, so opening the file is bound to fail.
    dialogs.Choose(folder.Path("missing.bin"));
    TBoxRecorder boxes;

    QTest::mouseClick(window.Find<QPushButton>("Btn_LoadVRAM"), Qt::LeftButton);

    QCOMPARE(boxes.Boxes.size(), std::size_t(1));
    QVERIFY(boxes.Boxes[0].FromApplication);
    QCOMPARE(boxes.Boxes[0].Caption, QStringLiteral("tarnwick v1.0"));
    // Start and end of the message are compared, but not the text between them.
    QVERIFY2(boxes.Boxes[0].Text.startsWith(QStringLiteral("Cannot open file \"") +
                                            QString::fromStdString(folder.Path("missing.bin"))),
             qPrintable(boxes.Boxes[0].Text));
    QVERIFY(boxes.Boxes[0].Text.endsWith(u'.'));
    // The program goes on: the next click runs its command again.
    dialogs.Cancel();
    QTest::mouseClick(window.Find<QPushButton>("Btn_LoadVRAM"), Qt::LeftButton);
    // The second dialog was really shown, so the failed command did not block the next one.
    // Cancelling it is no error and adds no box.
    QCOMPARE(dialogs.Seen.size(), std::size_t(2));
    QCOMPARE(boxes.Boxes.size(), std::size_t(1));
}

void TestFormMain::mapViewForwardsMouseInMapCoordinates() {
    TWindowFixture window;
    QVERIFY(window.ShowActive());
    TForm_Main& form = *window.Form;
    // Written straight into the tilemap, with two numbers that differ from each other and from the
    // row selected at the start, so that each move has to change the selection.
    form.Data.Tilemap[1] = 7;            // row 0, column 1
    form.Data.Tilemap[2 * 128 + 50] = 9; // row 2, column 50
    // Without mouse tracking Qt delivers moves only while a button is held, and hovering would do
    // nothing.
    QVERIFY(form.Image_Tilemap->hasMouseTracking());
    QWidget* viewport = form.ScrollBox->viewport();

    // Hovering without a button selects the tile of the cell under the pointer.
    QTest::mouseMove(viewport, QPoint(9, 3));
    QTRY_COMPARE(form.LV_Tiles->currentRow(), 7);
    // Scrolled, the same place in the view lies over another part of the map.
    form.ScrollBox->horizontalScrollBar()->setValue(300);
    // 105 + 300 = 405 in the map, and 405 / 8 is column 50; 20 / 8 is row 2, the cell set to 9.
    // Without the scroll offset the pointer would be over column 13.
    QTest::mouseMove(viewport, QPoint(105, 20));
    QTRY_COMPARE(form.LV_Tiles->currentRow(), 9);
}

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included at the end,
// after the class is defined.
TARNWICK_TEST_MAIN(TestFormMain)
#include "form_main_test.moc"
