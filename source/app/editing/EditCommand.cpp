#include "EditCommand.h"

TEditCommand::TEditCommand(TMode7Data& data, TEdit edit, int stroke, std::function<void(bool)> refresh)
    : Data(data), Edit_(std::move(edit)), Stroke(stroke), RefreshViews(std::move(refresh)) {
    setText(Name(Edit_));
}

QString TEditCommand::Name(const TEdit& edit) {
    if (!edit.Colours.empty()) {
        if (edit.ColourCount() == 1) return QStringLiteral("Colour %1").arg(edit.Colours.front().Entry);
        return QStringLiteral("Colours");
    }
    if (!edit.TilePixels.empty()) {
        if (edit.TileCount() == 1) return QStringLiteral("Draw tile %1").arg(edit.TilePixels.front().Tile);
        return QStringLiteral("Draw tiles");
    }
    const int cells = edit.CellCount();
    return cells == 1 ? QStringLiteral("Paint 1 cell") : QStringLiteral("Paint %1 cells").arg(cells);
}

void TEditCommand::Refresh() {
    RefreshViews(!Edit_.TilePixels.empty() || !Edit_.Colours.empty());
}

void TEditCommand::undo() {
    UndoEdit(Data, Edit_);
    Refresh();
}

void TEditCommand::redo() {
    if (Done) {
        Done = false;
        return;
    }
    RedoEdit(Data, Edit_);
    Refresh();
}

bool TEditCommand::mergeWith(const QUndoCommand* other) {
    const auto* later = static_cast<const TEditCommand*>(other);
    if (later->Stroke != Stroke) return false;
    TEdit copy = later->Edit_;
    MergeEdit(Edit_, std::move(copy));
    setText(Name(Edit_));
    return true;
}
