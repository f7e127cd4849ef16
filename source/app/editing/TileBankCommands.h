#pragma once

#include "MapEdit.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QAction;
class TDocument;
class TEditView;

// The tile bank's operations as commands of the window (the Tools menu): duplicate the chosen tile,
// make the cell under the pointer unique, swap the chosen tile with, or put it everywhere in place
// of, the tile under the pointer, remove unused tiles, merge identical ones. Each is one named step
// of the document's history; what it did, or why it did nothing, is said as a note.
class TTileBankCommands : public QObject {
    Q_OBJECT

  public:
    TTileBankCommands(TDocument& document, TEditView& view);

    // The window's actions, named Action_ + the operation ("Action_DuplicateTile").
    QAction* Action_DuplicateTile = nullptr;
    QAction* Action_MakeCellUnique = nullptr;
    QAction* Action_SwapTiles = nullptr;
    QAction* Action_ReplaceTile = nullptr;
    QAction* Action_RemoveUnusedTiles = nullptr;
    QAction* Action_MergeIdenticalTiles = nullptr;

    // The map cell the pointer was last over, if any.
    std::optional<TCellPosition> PointerCell() const { return Pointer; }

    // The same on given tiles, for the tile bank's grid.
    void Duplicate(int tile);
    void Swap(int a, int b);
    void Replace(int from, int to);

    void DuplicateChosenTile();
    void MakePointerCellUnique();
    void SwapChosenWithPointerTile();
    void ReplacePointerTileByChosen();
    void RemoveUnused();
    void MergeIdentical();

  signals:
    // What the last command did, for the status bar.
    void Note(const QString& text);
    // The pointer went over another cell of the map, or off it.
    void PointerMoved();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QAction* Add(const char* name, const char* text, void (TTileBankCommands::*run)());
    int ChosenTile() const;
    // The tile of the cell under the pointer, or a note and nothing.
    std::optional<int> PointerTile();
    // Commits edit and says what it did, or says why nothing was done.
    void Finish(TEdit edit, const QString& nothingDone);

    TDocument& Document;
    TEditView& View;
    QPointer<QWidget> Map;
    std::optional<TCellPosition> Pointer;
};
