#include "EditHistory.h"

#include <utility>

TEditHistory::TEditHistory(std::size_t byteLimit) : Limit(byteLimit) {}

std::size_t TEditHistory::BytesOf(const TEdit& edit) {
    return sizeof(TStep) - sizeof(TEdit) + edit.Bytes();
}

void TEditHistory::Recount(TStep& step) {
    Total -= step.Bytes;
    step.Bytes = BytesOf(step.Edit);
    Total += step.Bytes;
}

void TEditHistory::Settle(TStep& step) {
    step.Edit.Cells.shrink_to_fit();
    step.Edit.TilePixels.shrink_to_fit();
    step.Edit.Colours.shrink_to_fit();
    step.Edit.KeptPixels.shrink_to_fit();
    Recount(step);
}

void TEditHistory::Push(TEdit edit, int stroke) {
    if (edit.Empty()) return;
    while (Count() > Done) {
        Total -= Steps.back().Bytes;
        Steps.pop_back();
    }
    if (Clean > Done) Clean = -1;
    if (Done > 0 && Steps.back().Stroke == stroke && Clean != Done && Steps.back().Edit.Name == edit.Name) {
        MergeEdit(Steps.back().Edit, std::move(edit));
        Recount(Steps.back());
    } else {
        if (Done > 0) Settle(Steps.back());
        Steps.push_back({std::move(edit), stroke, 0});
        Recount(Steps.back());
        ++Done;
    }
    while (Total > Limit && Count() > 1)
        DropOldest();
}

void TEditHistory::DropOldest() {
    Total -= Steps.front().Bytes;
    Steps.pop_front();
    --Done;
    // The state before the dropped step cannot be reached any more.
    if (Clean >= 0) --Clean;
}

const TEdit* TEditHistory::NextUndo() const {
    return Done > 0 ? &Steps[static_cast<std::size_t>(Done - 1)].Edit : nullptr;
}

const TEdit* TEditHistory::NextRedo() const {
    return Done < Count() ? &Steps[static_cast<std::size_t>(Done)].Edit : nullptr;
}

const TEdit* TEditHistory::Undo(TMode7Data& data) {
    const TEdit* step = NextUndo();
    if (!step) return nullptr;
    UndoEdit(data, *step);
    --Done;
    return step;
}

const TEdit* TEditHistory::Redo(TMode7Data& data) {
    const TEdit* step = NextRedo();
    if (!step) return nullptr;
    RedoEdit(data, *step);
    ++Done;
    return step;
}

void TEditHistory::Clear() {
    Steps.clear();
    Total = 0;
    Done = 0;
    Clean = 0;
}

void TEditHistory::SetClean() {
    Clean = Done;
}

void TEditHistory::ResetClean() {
    Clean = -1;
}

std::string StepName(const TEdit& edit) {
    if (!edit.Name.empty()) return edit.Name;
    if (!edit.Colours.empty()) {
        if (edit.ColourCount() == 1) return "Colour " + std::to_string(edit.Colours.front().Entry);
        return "Colours";
    }
    if (!edit.TilePixels.empty()) {
        if (edit.TileCount() == 1) return "Draw tile " + std::to_string(edit.TilePixels.front().Tile);
        return "Draw tiles";
    }
    const int cells = edit.CellCount();
    return cells == 1 ? "Paint 1 cell" : "Paint " + std::to_string(cells) + " cells";
}

void NameCells(TEdit& edit, const std::string& verb) {
    if (edit.Empty()) return;
    const int cells = edit.CellCount();
    edit.Name = verb + " " + std::to_string(cells) + (cells == 1 ? " cell" : " cells");
}
