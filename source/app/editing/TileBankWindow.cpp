/*
 * Shows the tile bank as a 16 x 16 grid in a tool window and turns pointer gestures on it into
 * operations on tiles. Painting and hit testing both derive from the slot side in pixels, so what
 * is drawn and what is clicked agree at any window size. The grid keeps no copy of the tiles or of
 * the choice: it reads the document, the view's tile list and the commands' pointer cell afresh,
 * and their signals ask for a repaint. A press is remembered until its release, which decides
 * between choosing and swapping. The window adds a checkable action and settings that are restored
 * and stored by separate calls.
 */
#include "TileBankWindow.h"

#include "Application.h"
#include "Document.h"
#include "EditView.h"
#include "MapEditor.h"
#include "TileBank.h"
#include "TileBankCommands.h"
#include "UINI.h"
#include "UShared.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QImage>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int Columns = 16;
constexpr int Side8 = TMode7Data::CellSide;

// The bank as one 128 x 128 picture in the palette's colours, slot s at (s % 16, s / 16).
QImage BankImage(const TMode7Data& data) {
    // A new QImage holds undefined pixels. None is cleared here because the slots together cover
    // the whole picture.
    QImage image(Columns * Side8, Columns * Side8, QImage::Format_RGB32);
    for (int slot = 0; slot < TMode7Data::TileSlots; ++slot)
        for (int r = 0; r < Side8; ++r) {
            // Slot 17, row 3 starts at picture row 17 / 16 * 8 + 3 = 11 and at column 17 % 16 * 8
            // = 8.
            auto* line =
                reinterpret_cast<QRgb*>(image.scanLine(slot / Columns * Side8 + r)) + slot % Columns * Side8;
            for (int c = 0; c < Side8; ++c) {
                // A tile byte is an index into the palette, so a palette change alters the picture
                // without any tile changing.
                const TColorEntry& colour = data.Palette[data.Tiles[static_cast<std::size_t>(
                    slot * TMode7Data::TileBytes + r * Side8 + c)]];
                line[c] = qRgb(colour.Red, colour.Green, colour.Blue);
            }
        }
    return image;
}

} // namespace

TTileBankGrid::TTileBankGrid(TDocument& document, TEditView& view, TMapEditor& editor,
                             TTileBankCommands& commands, QWidget* parent)
    : QWidget(parent), Document(document), View(view), Editor(editor), Commands(commands) {
    setObjectName(QStringLiteral("TileBankGrid"));
    setMinimumSize(Columns * 12, Columns * 12);
    setMouseTracking(true);
    // update() merely schedules a paint, so several signals from one operation can end in a single
    // repaint.
    const auto repaint = [this] { update(); };
    connect(&Document, &TDocument::CellsChanged, this, repaint);
    connect(&Document, &TDocument::TilesChanged, this, repaint);
    connect(&Document, &TDocument::PaletteChanged, this, repaint);
    connect(&Document, &TDocument::WorkspaceReplaced, this, repaint);
    connect(View.TileList(), &QListWidget::currentRowChanged, this, repaint);
    connect(&Commands, &TTileBankCommands::PointerMoved, this, repaint);
}

// Rounds down, so 400 x 390 gives 390 / 16 = 24 and a grid 384 wide; the strip left over belongs
// to no slot. The lower bound of 1 keeps SlotAt from dividing by zero.
int TTileBankGrid::Side() const {
    return std::max(1, std::min(width(), height()) / Columns);
}

// With a side of 24, the point (50, 30) is row 1, column 2, hence slot 18. Negative coordinates
// are refused before the division, which rounds towards zero and would place -5 in the first row
// or column.
std::optional<int> TTileBankGrid::SlotAt(QPoint point) const {
    const int side = Side();
    if (point.x() < 0 || point.y() < 0 || point.x() >= side * Columns || point.y() >= side * Columns)
        return std::nullopt;
    return point.y() / side * Columns + point.x() / side;
}

// The inverse of SlotAt: slot 18 at a side of 24 begins at (48, 24).
QRect TTileBankGrid::SlotRect(int slot) const {
    const int side = Side();
    return {slot % Columns * side, slot / Columns * side, side, side};
}

// Later layers cover earlier ones: picture, marks of unused slots, pointer frame, chosen frame.
// When the pointer's tile is also the chosen one, the yellow frame hides the cyan one.
void TTileBankGrid::paintEvent(QPaintEvent*) {
    const TMode7Data& data = Document.Data();
    const auto uses = TileUses(data);
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const int side = Side();
    painter.drawImage(QRect(0, 0, side * Columns, side * Columns), BankImage(data));
    painter.setPen(QPen(QColor(0, 0, 0, 160), 1));
    for (int slot = 0; slot < TMode7Data::TileSlots; ++slot) {
        if (uses[static_cast<std::size_t>(slot)] != 0) continue;
        // Unused: dimmed and struck through, so that free room shows at a glance.
        const QRect area = SlotRect(slot);
        painter.fillRect(area, QColor(0, 0, 0, 110));
        painter.drawLine(area.topLeft(), area.bottomRight());
    }
    // The inset of one pixel keeps the two pixel wide pen inside its own slot, so that a frame
    // does not spill onto the neighbours.
    const auto frame = [&](int slot, const QColor& colour) {
        painter.setPen(QPen(colour, 2));
        painter.drawRect(SlotRect(slot).adjusted(1, 1, -1, -1));
    };
    if (const std::optional<TCellPosition> cell = Commands.PointerCell())
        frame(data.Tilemap[static_cast<std::size_t>(cell->Row * TMode7Data::MapCells + cell->Column)],
              Qt::cyan);
    // The list's row is -1 while nothing is chosen, and then no frame is drawn.
    if (const int chosen = View.TileList()->currentRow(); chosen >= 0 && chosen < TMode7Data::TileSlots)
        frame(chosen, Qt::yellow);
}

// Nothing is chosen yet, since the press may become a drag. A press beside the grid leaves Pressed
// empty, which makes the move and the release ignore it.
void TTileBankGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    Pressed = SlotAt(event->position().toPoint());
    PressPoint = event->position().toPoint();
    Dragging = false;
}

// Below the platform's drag distance a shaky click stays a click. Once set, Dragging holds until
// the release, even if the pointer comes back to where it started.
void TTileBankGrid::mouseMoveEvent(QMouseEvent* event) {
    if (Pressed && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - PressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        Dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
}

// The press is copied and cleared before the command runs, so that whatever the command sets off
// finds the grid with no gesture pending. A drag that ends off the grid or on its own slot changes
// nothing.
void TTileBankGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !Pressed) return;
    const int from = *Pressed;
    const std::optional<int> to = SlotAt(event->position().toPoint());
    const bool dragged = Dragging;
    Pressed.reset();
    Dragging = false;
    unsetCursor();
    Guarded([&] {
        if (dragged && to && *to != from) {
            Commands.Swap(from, *to);
            // The choice follows the dragged tile to its new slot.
            View.TileList()->setCurrentRow(*to);
        } else if (!dragged) {
            View.TileList()->setCurrentRow(from);
        }
    });
}

// Qt sends press, release, double click, release. The first pair has already chosen the tile; this
// override records no press, so the last release does nothing.
void TTileBankGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (const std::optional<int> slot = SlotAt(event->position().toPoint()))
        Guarded([&] { Editor.OpenTileEditor(*slot); });
}

// The entries run after this method has returned, so they capture the slot by value. The two
// bank-wide actions are shared with the commands object: the menu shows them without owning them,
// and deleting the menu leaves them alive.
QMenu* TTileBankGrid::MenuFor(int slot) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("Menu_TileBank"));
    const auto add = [&](const QString& text, auto run) {
        QAction* action = menu->addAction(text);
        connect(action, &QAction::triggered, this, [run] { Guarded(run); });
        return action;
    };
    add(QStringLiteral("Choose tile %1").arg(slot), [this, slot] { View.TileList()->setCurrentRow(slot); });
    add(QStringLiteral("Edit tile %1…").arg(slot), [this, slot] { Editor.OpenTileEditor(slot); });
    add(QStringLiteral("Duplicate tile %1 into a free slot").arg(slot),
        [this, slot] { Commands.Duplicate(slot); });
    // The chosen tile is read when the entry is triggered, not when the menu is built.
    add(QStringLiteral("Replace tile %1 by the chosen tile everywhere").arg(slot),
        [this, slot] { Commands.Replace(slot, View.TileList()->currentRow()); });
    menu->addSeparator();
    menu->addAction(Commands.Action_RemoveUnusedTiles);
    menu->addAction(Commands.Action_MergeIdenticalTiles);
    return menu;
}

void TTileBankGrid::contextMenuEvent(QContextMenuEvent* event) {
    const std::optional<int> slot = SlotAt(event->pos());
    if (!slot) return;
    QMenu* menu = MenuFor(*slot);
    // popup() returns at once, so the menu has to delete itself on closing; otherwise each right
    // click would leave one more child on the grid.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool TTileBankGrid::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<int> slot = SlotAt(help->pos())) {
            const int uses = TileUses(Document.Data())[static_cast<std::size_t>(*slot)];
            // The slot's rectangle limits the tip: it goes away when the pointer leaves the slot,
            // and the next slot can show its own text.
            QToolTip::showText(
                help->globalPos(),
                uses == 0
                    ? QStringLiteral("tile %1: unused").arg(*slot)
                    : QStringLiteral("tile %1: %2 cell%3").arg(*slot).arg(uses).arg(uses == 1 ? "" : "s"),
                this, SlotRect(*slot));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    // The base class hands the other events on to the handlers above, so leaving this call out
    // would silence painting and the mouse.
    return QWidget::event(event);
}

TTileBankWindow::TTileBankWindow(TDocument& document, TEditView& view, TMapEditor& editor,
                                 TTileBankCommands& commands)
    : QWidget(view.Window(), Qt::Tool) {
    setObjectName(QStringLiteral("Form_TileBank"));
    setWindowTitle(QStringLiteral("Tile bank"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    Grid = new TTileBankGrid(document, view, editor, commands, this);
    layout->addWidget(Grid);

    QMainWindow* window = view.Window();
    Action_TileBank = new QAction(QStringLiteral("Tile bank"), window);
    Action_TileBank->setObjectName(QStringLiteral("Action_TileBank"));
    Action_TileBank->setCheckable(true);
    Action_TileBank->setShortcutContext(Qt::WindowShortcut);
    window->addAction(Action_TileBank);
    // Runs for the user's toggle and for RestoreSettings alike, as toggled follows any change of
    // the checked state. Used is what later allows StoreSettings to write.
    connect(Action_TileBank, &QAction::toggled, this, [this](bool on) {
        Used = true;
        setVisible(on);
        if (on) raise();
    });
}

void TTileBankWindow::RestoreSettings() {
    if (!INI) return;
    INI->SelectSection(SettingsSection);
    std::string text;
    // Without an "Open" entry nothing is restored and Used stays as it was, so a window that is
    // not opened leaves no settings behind.
    if (!INI->ReadEntry("Open", text)) return;
    // The section exists, so it is kept up to date from now on.
    Used = true;
    // A value that is no number is named and keeps its default; the others are read all the same.
    std::string problems;
    // Returns whether a number was read, and gathers each complaint on its own line for the one
    // box at the end.
    const auto read = [&](const char* key, std::int32_t& value) {
        std::string problem;
        const bool number = INI->ReadFeatureInt(key, value, problem);
        if (!problem.empty()) problems += (problems.empty() ? "" : "\n") + problem;
        return number;
    };
    std::int32_t open = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    read("Open", open);
    const bool widthRead = read("Width", width);
    const bool heightRead = read("Height", height);
    // The size is applied when both halves were read and are positive; a lone width or a zero
    // height leaves the window's size alone.
    if (widthRead && heightRead && width > 0 && height > 0) {
        // No larger than the screen, whatever the file says.
        const QSize room = screen()->availableGeometry().size();
        // A stored 3000 x 500 on a screen with 1920 x 1040 free becomes 1920 x 500.
        resize(std::min(width, room.width()), std::min(height, room.height()));
    }
    // Comes after the resize, so that the window appears at its restored size. The action starts
    // unchecked, so a stored 0 fires no signal.
    Action_TileBank->setChecked(open != 0);
    if (!problems.empty()) ShowErrorBox(QString::fromStdString(problems));
}

// The size is written for a closed window too, so that it reopens as it was left.
void TTileBankWindow::StoreSettings() {
    if (!Used || !INI) return;
    INI->SelectSection(SettingsSection);
    INI->WriteEntryInt("Open", Action_TileBank->isChecked() ? 1 : 0);
    INI->WriteEntryInt("Width", width());
    INI->WriteEntryInt("Height", height());
}
