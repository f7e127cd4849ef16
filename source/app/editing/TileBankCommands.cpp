/*
 * Offers operations on the tile bank as commands of the window. The map's mouse moves keep Pointer
 * up to date, and a command combines it with the list's chosen tile as it needs. The operation
 * returns an edit, which Finish commits as one step and names in a note; an empty edit is not
 * committed, and the note gives the reason instead.
 */
#include "TileBankCommands.h"

#include "Application.h"
#include "Document.h"
#include "EditHistory.h"
#include "EditView.h"
#include "TileBank.h"

#include <QAction>
#include <QEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QMouseEvent>
#include <algorithm>

TTileBankCommands::TTileBankCommands(TDocument& document, TEditView& view)
    : QObject(view.Window()), Document(document), View(view) {
    setObjectName(QStringLiteral("TileBankCommands"));
    Action_DuplicateTile = Add("Action_DuplicateTile", "duplicate the chosen tile into a free slot",
                               &TTileBankCommands::DuplicateChosenTile);
    Action_MakeCellUnique = Add("Action_MakeCellUnique", "make the cell under the pointer unique",
                                &TTileBankCommands::MakePointerCellUnique);
    Action_SwapTiles = Add("Action_SwapTiles", "swap the chosen tile with the tile under the pointer",
                           &TTileBankCommands::SwapChosenWithPointerTile);
    Action_ReplaceTile =
        Add("Action_ReplaceTile", "replace the tile under the pointer by the chosen tile everywhere",
            &TTileBankCommands::ReplacePointerTileByChosen);
    Action_RemoveUnusedTiles =
        Add("Action_RemoveUnusedTiles", "remove unused tiles", &TTileBankCommands::RemoveUnused);
    Action_MergeIdenticalTiles =
        Add("Action_MergeIdenticalTiles", "merge identical tiles", &TTileBankCommands::MergeIdentical);
    Map = View.MapWidget();
    Map->installEventFilter(this);
}

QAction* TTileBankCommands::Add(const char* name, const char* text, void (TTileBankCommands::*run)()) {
    // The window owns it, so that the menus find it among its commands.
    QMainWindow* window = View.Window();
    auto* action = new QAction(QString::fromUtf8(text), window);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    // The method pointer is copied into the lambda, because run is gone when the action is
    // triggered.
    connect(action, &QAction::triggered, this, [this, run] { Guarded([&] { (this->*run)(); }); });
    return action;
}

bool TTileBankCommands::eventFilter(QObject* watched, QEvent* event) {
    // The map is asked by the pointer it was given: while the window is taken down, the view is gone.
    if (watched == Map && event->type() == QEvent::MouseMove) {
        const TCellPosition cell = View.CellAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // Kept when the pointer leaves for the menu: a command from there means the cell last pointed at.
        const std::optional<TCellPosition> now =
            CellInMap(cell.Column, cell.Row) ? std::optional(cell) : std::nullopt;
        // Signals once per cell and not for each pixel of movement. Ground off the map counts as
        // no cell.
        if (now != Pointer) {
            Pointer = now;
            emit PointerMoved();
        }
    }
    // This filter just watches; the map view still gets the move.
    return false;
}

int TTileBankCommands::ChosenTile() const {
    // No current row gives -1, which becomes tile 0.
    return std::clamp(View.TileList()->currentRow(), 0, TMode7Data::TileSlots - 1);
}

// Sends the note itself, so callers simply return on nullopt. The index stays in the tilemap
// because Pointer is set to cells on the map and nothing else.
std::optional<int> TTileBankCommands::PointerTile() {
    if (!Pointer) {
        emit Note(QStringLiteral("Point at a cell of the map first"));
        return std::nullopt;
    }
    return Document.Data()
        .Tilemap[static_cast<std::size_t>(Pointer->Row * TMode7Data::MapCells + Pointer->Column)];
}

void TTileBankCommands::Finish(TEdit edit, const QString& nothingDone) {
    if (edit.Empty()) {
        emit Note(nothingDone);
        return;
    }
    // Read before the commit, which takes the edit over.
    const QString name = QString::fromStdString(StepName(edit));
    Document.Commit(std::move(edit));
    emit Note(name);
}

namespace {

const QString NoFreeSlot =
    QStringLiteral("Every tile slot is in use: remove unused or merge identical tiles first");

// While viewing, the pointer chooses the tile it is over, so that the two are the same.
QString SameTile(int tile) {
    return QStringLiteral(
               "Tile %1 is the chosen tile: with a tool on (B), the chosen tile stays while the pointer "
               "picks another")
        .arg(tile);
}

} // namespace

void TTileBankCommands::Duplicate(int tile) {
    TMode7Data& data = Document.Data();
    // An empty edit can mean two things here: no slot was free, or the free slot already has the
    // same pixels and copying changes nothing. full tells them apart.
    const bool full = FirstFreeSlot(data) < 0;
    Finish(DuplicateTile(data, tile),
           full ? NoFreeSlot : QStringLiteral("The free slot holds these pixels already"));
}

void TTileBankCommands::Swap(int a, int b) {
    // The note for an empty edit assumes that both numbers are the same tile.
    Finish(SwapTiles(Document.Data(), a, b), SameTile(a));
}

void TTileBankCommands::Replace(int from, int to) {
    // Nothing changes either because both are one tile or because no cell uses from; the note
    // names the one that applies.
    Finish(ReplaceTile(Document.Data(), from, to),
           from == to ? SameTile(from) : QStringLiteral("No cell shows tile %1").arg(from));
}

void TTileBankCommands::DuplicateChosenTile() {
    Duplicate(ChosenTile());
}

void TTileBankCommands::MakePointerCellUnique() {
    const std::optional<int> tile = PointerTile();
    if (!tile) return;
    TMode7Data& data = Document.Data();
    // Lack of a slot is the reason only if other cells share the tile. With a full bank and a tile
    // used once, the cell has it to itself already, and the note says so.
    const bool full = FirstFreeSlot(data) < 0;
    Finish(MakeCellUnique(data, Pointer->Column, Pointer->Row),
           full && TileUses(data)[static_cast<std::size_t>(*tile)] > 1
               ? NoFreeSlot
               : QStringLiteral("Cell %1, %2 has tile %3 to itself already")
                     .arg(Pointer->Column)
                     .arg(Pointer->Row)
                     .arg(*tile));
}

void TTileBankCommands::SwapChosenWithPointerTile() {
    const std::optional<int> tile = PointerTile();
    if (!tile) return;
    Swap(ChosenTile(), *tile);
}

void TTileBankCommands::ReplacePointerTileByChosen() {
    const std::optional<int> tile = PointerTile();
    if (!tile) return;
    // The order matters: the tile under the pointer gives up its cells, and the chosen tile takes
    // them.
    Replace(*tile, ChosenTile());
}

// Works on the whole bank, as merging does, so neither needs a chosen tile or a pointer over the
// map.
void TTileBankCommands::RemoveUnused() {
    Finish(RemoveUnusedTiles(Document.Data()), QStringLiteral("No unused tiles to remove"));
}

void TTileBankCommands::MergeIdentical() {
    Finish(MergeIdenticalTiles(Document.Data()), QStringLiteral("No identical tiles to merge"));
}
