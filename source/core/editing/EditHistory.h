#pragma once

#include "MapEdit.h"

#include <cstddef>
#include <deque>
#include <string>

// The undo history of one workspace: the edits it already holds, as steps that are undone and
// redone in order. The steps of one drag (one stroke number) join into one step.
//
// The history is bounded by the memory its steps hold: once they hold more than the limit, the
// oldest steps are dropped, so that a long day of editing never grows without end. The newest step
// is always kept, whatever its size, so that the last edit can always be undone.
//
// One state may be marked as the saved one (clean): the window's unsaved mark follows it through
// undo and redo. A state dropped with its steps, or undone and then replaced, can no longer be
// reached, and the history is then never clean until it is marked again.
class TEditHistory {
  public:
    static constexpr std::size_t DefaultByteLimit = std::size_t{64} << 20;

    explicit TEditHistory(std::size_t byteLimit = DefaultByteLimit);

    // Records an edit that the workspace already holds. The undone steps are gone; an edit of the
    // stroke of the newest step joins that step, unless the state before it is the saved one (the
    // step would then no longer lead back there) or the two are named differently (a step keeps the
    // one name that says what it did). An empty edit records nothing.
    void Push(TEdit edit, int stroke);

    // The step Undo or Redo would take, or nullptr when there is none.
    const TEdit* NextUndo() const;
    const TEdit* NextRedo() const;
    // Takes the step back (or again) on data, which must be the workspace the steps were made on;
    // returns the step, or nullptr when there was none and data is untouched.
    const TEdit* Undo(TMode7Data& data);
    const TEdit* Redo(TMode7Data& data);

    // Forgets every step; the present state is the saved one.
    void Clear();
    void SetClean();
    // No state of the history is the saved one (work that only a save keeps lies under it).
    void ResetClean();
    bool IsClean() const { return Clean == Done; }

    int Count() const { return static_cast<int>(Steps.size()); }
    // Steps done, counted from the oldest kept.
    int Index() const { return Done; }
    // The memory the steps hold, as counted against the limit.
    std::size_t Bytes() const { return Total; }
    std::size_t ByteLimit() const { return Limit; }

  private:
    struct TStep {
        TEdit Edit;
        int Stroke = 0;
        std::size_t Bytes = 0;
    };
    static std::size_t BytesOf(const TEdit& edit);
    void Recount(TStep& step);
    // Gives back what a finished step reserved for growing while its drag went on.
    void Settle(TStep& step);
    void DropOldest();

    std::deque<TStep> Steps;
    std::size_t Limit;
    std::size_t Total = 0;
    int Done = 0;
    int Clean = 0; // -1: no reachable state is the saved one
};

// The step's name as the Edit menu shows it: its own Name when it has one, else from what it changed:
// "Paint 37 cells", "Draw tile 12", "Colour 24".
std::string StepName(const TEdit& edit);

// Names an edit by what a tool did to its cells, with the count of them: "Fill 28 cells",
// "Delete 1 cell". An empty edit stays unnamed.
void NameCells(TEdit& edit, const std::string& verb);
