#pragma once

#include "MapEdit.h"

#include <QUndoCommand>
#include <functional>

// One step of the undo history: an edit that the workspace already holds. Steps of one drag (the
// same stroke number) merge into one, so that a drag is undone at once.
class TEditCommand : public QUndoCommand {
  public:
    // refresh brings the views up to date after the data changed; thumbnails when tiles or colours did.
    TEditCommand(TMode7Data& data, TEdit edit, int stroke, std::function<void(bool)> refresh);

    void undo() override;
    void redo() override;
    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand* other) override;

    const TEdit& Edit() const { return Edit_; }
    // The step's name as the Edit menu shows it: "Paint 37 cells", "Draw tile 12", "Colour 24".
    static QString Name(const TEdit& edit);

  private:
    void Refresh();

    TMode7Data& Data;
    TEdit Edit_;
    int Stroke;
    std::function<void(bool)> RefreshViews;
    bool Done = true; // the edit was made before the command was pushed
};
