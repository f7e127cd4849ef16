#include "EditHistory.h"
#include "Workspace.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int Cells = TMode7Data::MapCells;

TEdit PaintRow(TMode7Data& data, int row, int length, std::uint8_t tile) {
    std::vector<TCellPosition> cells;
    for (int column = 0; column < length; ++column)
        cells.push_back({column, row});
    return SetCells(data, cells, tile);
}

// A workspace whose map picture shows its tiles, with a tile of its own in every cell of row 0.
TMode7Data Workspace() {
    TMode7Data data;
    for (std::size_t i = 0; i < data.Tiles.size(); ++i)
        data.Tiles[i] = static_cast<std::uint8_t>(i * 13 + 1);
    for (int column = 0; column < Cells; ++column)
        data.Tilemap[static_cast<std::size_t>(column)] = static_cast<std::uint8_t>(column);
    data.RenderTilemap();
    return data;
}

// What happens to the history, one letter a step: p push a new stroke, m push more of the last
// stroke, u undo, r redo, c mark the present state saved, x forget the saved state.
struct TSequenceCase {
    const char* Name;
    const char* Steps;
    int Count;
    int Index;
    bool Clean;
};

const TSequenceCase SequenceCases[] = {
    {"StrokesAreStepsOfTheirOwn", "ppp", 3, 3, false},
    {"MoreOfAStrokeJoinsItsStep", "pmmpm", 2, 2, false},
    {"UndoAndRedo", "pppuur", 3, 2, false},
    {"UndoBeyondTheFirstDoesNothing", "puuu", 1, 0, true},
    {"RedoBeyondTheLastDoesNothing", "pprrr", 2, 2, false},
    {"PushAfterUndoDropsTheUndoneSteps", "pppuup", 2, 2, false},
    {"MoreOfAnUndoneStrokeIsANewStep", "pum", 1, 1, false},
    {"SavedStateComesBackByUndo", "ppcpu", 3, 2, true},
    {"SavedStateComesBackByRedo", "ppcuurr", 2, 2, true},
    {"StrokeDoesNotJoinAcrossTheSavedState", "pcm", 2, 2, false},
    {"SavedStateUndoneAndReplacedIsGone", "ppcuprr", 2, 2, false},
    {"ForgottenSavedStateIsNeverReached", "ppxuu", 2, 0, false},
};

class HistorySequenceTest : public testing::TestWithParam<TSequenceCase> {};

TEST_P(HistorySequenceTest, CountsStepsAndFollowsTheSavedState) {
    const TSequenceCase& c = GetParam();
    TMode7Data data = Workspace();
    TEditHistory history;
    int stroke = 0;
    int row = 1;
    for (const char* step = c.Steps; *step; ++step) {
        switch (*step) {
        case 'p':
            history.Push(PaintRow(data, row++, 3, 7), ++stroke);
            break;
        case 'm':
            history.Push(PaintRow(data, row++, 3, 7), stroke);
            break;
        case 'u':
            history.Undo(data);
            break;
        case 'r':
            history.Redo(data);
            break;
        case 'c':
            history.SetClean();
            break;
        case 'x':
            history.ResetClean();
            break;
        }
    }
    EXPECT_EQ(history.Count(), c.Count);
    EXPECT_EQ(history.Index(), c.Index);
    EXPECT_EQ(history.IsClean(), c.Clean);
    EXPECT_EQ(history.NextUndo() != nullptr, c.Index > 0);
    EXPECT_EQ(history.NextRedo() != nullptr, c.Index < c.Count);
}

INSTANTIATE_TEST_SUITE_P(Sequences, HistorySequenceTest, testing::ValuesIn(SequenceCases),
                         [](const testing::TestParamInfo<TSequenceCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST(EditHistory, UndoAndRedoWalkEveryStateByteForByte) {
    TMode7Data data = Workspace();
    TEditHistory history;
    std::vector<TMode7Data> states{data};
    // A stroke of two parts, a fill, a tile pixel, a colour: each state kept as it was made.
    history.Push(PaintRow(data, 0, 5, 9), 1);
    history.Push(PaintRow(data, 1, 5, 9), 1);
    states.push_back(data);
    history.Push(FloodFillCells(data, 60, 60, 3), 2);
    states.push_back(data);
    history.Push(SetTilePixel(data, 9, 3, 4, 250), 3);
    states.push_back(data);
    history.Push(SetPaletteColour(data, 9, 0x7FFF), 4);
    states.push_back(data);
    ASSERT_EQ(history.Count(), 4);

    for (int k = 3; k >= 0; --k) {
        ASSERT_NE(history.Undo(data), nullptr);
        EXPECT_TRUE(SameWorkspace(data, states[static_cast<std::size_t>(k)])) << "after undo to state " << k;
    }
    EXPECT_EQ(history.Undo(data), nullptr);
    EXPECT_TRUE(SameWorkspace(data, states[0]));
    for (int k = 1; k <= 4; ++k) {
        ASSERT_NE(history.Redo(data), nullptr);
        EXPECT_TRUE(SameWorkspace(data, states[static_cast<std::size_t>(k)])) << "after redo to state " << k;
    }
    EXPECT_EQ(history.Redo(data), nullptr);
}

TEST(EditHistory, EmptyEditRecordsNothing) {
    TMode7Data data = Workspace();
    TEditHistory history;
    history.Push(PaintRow(data, 0, 1, 0), 1); // cell (0, 0) already holds tile 0
    EXPECT_EQ(history.Count(), 0);
    EXPECT_EQ(history.Bytes(), 0u);
    EXPECT_TRUE(history.IsClean());
}

TEST(EditHistory, ClearForgetsEveryStepAndIsClean) {
    TMode7Data data = Workspace();
    TEditHistory history;
    history.Push(PaintRow(data, 1, 4, 2), 1);
    history.Push(PaintRow(data, 2, 4, 2), 2);
    history.Undo(data);
    history.Clear();
    EXPECT_EQ(history.Count(), 0);
    EXPECT_EQ(history.Bytes(), 0u);
    EXPECT_TRUE(history.IsClean());
    EXPECT_EQ(history.Undo(data), nullptr);
    EXPECT_EQ(history.Redo(data), nullptr);
}

// The bound: a limit that holds a few steps of a whole row each.
struct TBoundCase {
    const char* Name;
    int Steps;      // strokes of 128 cells, each on a row of its own
    int StepsKept;  // expected to fit under the limit
    int SavedAfter; // the state marked saved: after this many steps
    bool SavedKept; // whether that state can still be reached
};

const TBoundCase BoundCases[] = {
    {"UnderTheLimitNothingIsDropped", 3, 3, 0, true},
    {"OldestStepsAreDropped", 10, 4, 0, false},
    {"SavedStateAfterTheDroppedStepsStays", 10, 4, 7, true},
    {"SavedStateOfTheOldestKeptStepStays", 10, 4, 6, true},
    {"SavedStateJustBeforeTheKeptStepsIsGone", 10, 4, 5, false},
};

class HistoryBoundTest : public testing::TestWithParam<TBoundCase> {};

TEST_P(HistoryBoundTest, DropsTheOldestStepsBeyondTheLimit) {
    const TBoundCase& c = GetParam();
    TMode7Data probe = Workspace();
    TEditHistory measure;
    measure.Push(PaintRow(probe, 1, Cells, 5), 1);
    const std::size_t oneStep = measure.Bytes();
    // Room for four steps and a half.
    TEditHistory history(oneStep * 9 / 2);

    TMode7Data data = Workspace();
    std::vector<TMode7Data> states{data};
    for (int k = 0; k < c.Steps; ++k) {
        if (k == c.SavedAfter) history.SetClean();
        history.Push(PaintRow(data, k + 1, Cells, 5), k + 1);
        states.push_back(data);
        EXPECT_LE(history.Bytes(), history.ByteLimit());
    }
    ASSERT_EQ(history.Count(), c.StepsKept);
    EXPECT_EQ(history.Index(), c.StepsKept);

    // Undo reaches back exactly to the oldest state kept, and no further.
    bool sawSaved = history.IsClean();
    for (int k = 0; k < c.StepsKept; ++k) {
        ASSERT_NE(history.Undo(data), nullptr);
        sawSaved = sawSaved || history.IsClean();
    }
    EXPECT_EQ(history.Undo(data), nullptr);
    EXPECT_TRUE(SameWorkspace(data, states[static_cast<std::size_t>(c.Steps - c.StepsKept)]));
    EXPECT_EQ(sawSaved, c.SavedKept);
}

INSTANTIATE_TEST_SUITE_P(Bounds, HistoryBoundTest, testing::ValuesIn(BoundCases),
                         [](const testing::TestParamInfo<TBoundCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST(EditHistory, StepLargerThanTheLimitIsStillUndone) {
    TMode7Data data = Workspace();
    const TMode7Data before = data;
    TEditHistory history(64);
    history.Push(PaintRow(data, 1, 2, 5), 1);
    history.Push(FloodFillCells(data, 50, 50, 4), 2);
    EXPECT_EQ(history.Count(), 1);
    ASSERT_NE(history.Undo(data), nullptr);
    TMode7Data expected = before;
    PaintRow(expected, 1, 2, 5);
    EXPECT_TRUE(SameWorkspace(data, expected));
}

TEST(EditHistory, LongDragIsCountedAtItsSettledSize) {
    // One stroke merged from many moves reserves room to grow; once the next step begins, the
    // finished one holds little more than its cells.
    TMode7Data data = Workspace();
    TEditHistory history;
    for (int row = 1; row < Cells; ++row)
        history.Push(PaintRow(data, row, Cells, 6), 1);
    history.Push(PaintRow(data, 0, 1, 6), 2);
    const std::size_t cells = std::size_t{Cells - 1} * Cells + 1;
    EXPECT_LT(history.Bytes(), cells * sizeof(TCellChange) + 1024);
}

TEST(EditHistory, TenThousandSmallStrokesAreAllKept) {
    // An afternoon of brush strokes of 16 cells is far inside the default bound: nothing is lost.
    TMode7Data data = Workspace();
    TEditHistory history;
    std::vector<TCellPosition> cells(16);
    for (int step = 0; step < 10000; ++step) {
        for (int k = 0; k < 16; ++k)
            cells[static_cast<std::size_t>(k)] = {(step + k) % Cells, (step / Cells + k) % Cells};
        history.Push(SetCells(data, cells, static_cast<std::uint8_t>(step % 255 + 1)), step);
    }
    EXPECT_EQ(history.Count(), 10000);
    EXPECT_LE(history.Bytes(), TEditHistory::DefaultByteLimit);
}

struct TNameCase {
    const char* Name;
    std::function<TEdit(TMode7Data&)> Edit;
    const char* Expected;
};

const TNameCase NameCases[] = {
    {"OneCell", [](TMode7Data& d) { return PaintRow(d, 1, 1, 4); }, "Paint 1 cell"},
    {"Cells", [](TMode7Data& d) { return PaintRow(d, 1, 37, 4); }, "Paint 37 cells"},
    {"CellPaintedTwiceCountsOnce",
     [](TMode7Data& d) {
         TEdit edit = PaintRow(d, 1, 2, 4);
         MergeEdit(edit, PaintRow(d, 1, 2, 5));
         return edit;
     },
     "Paint 2 cells"},
    {"Tile", [](TMode7Data& d) { return SetTilePixel(d, 12, 0, 0, 99); }, "Draw tile 12"},
    {"Tiles",
     [](TMode7Data& d) {
         TEdit edit = SetTilePixel(d, 12, 0, 0, 99);
         MergeEdit(edit, SetTilePixel(d, 13, 0, 0, 99));
         return edit;
     },
     "Draw tiles"},
    {"Colour", [](TMode7Data& d) { return SetPaletteColour(d, 24, 0x1234); }, "Colour 24"},
    {"Colours",
     [](TMode7Data& d) {
         TEdit edit = SetPaletteColour(d, 24, 0x1234);
         MergeEdit(edit, SetPaletteColour(d, 25, 0x1234));
         return edit;
     },
     "Colours"},
};

class StepNameTest : public testing::TestWithParam<TNameCase> {};

TEST_P(StepNameTest, NamesTheStepByWhatItChanged) {
    TMode7Data data = Workspace();
    EXPECT_EQ(StepName(GetParam().Edit(data)), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Names, StepNameTest, testing::ValuesIn(NameCases),
                         [](const testing::TestParamInfo<TNameCase>& info) {
                             return std::string(info.param.Name);
                         });

// A tool's name counts the cells; parts of a stroke that share a name stay one step, and a part
// named otherwise starts a step of its own.
TEST(EditHistory, NamedPartsOfAStrokeJoinOnlyUnderOneName) {
    TMode7Data data = Workspace();
    TEditHistory history;
    TEdit first = PaintRow(data, 1, 3, 7);
    NameCells(first, "Stamp 2 x 2 cells as");
    TEdit second = PaintRow(data, 2, 1, 7);
    NameCells(second, "Stamp 2 x 2 cells as");
    EXPECT_EQ(first.Name, "Stamp 2 x 2 cells as 3 cells");
    EXPECT_EQ(second.Name, "Stamp 2 x 2 cells as 1 cell");
    second.Name = first.Name;
    history.Push(std::move(first), 1);
    history.Push(std::move(second), 1);
    EXPECT_EQ(history.Count(), 1);
    TEdit fill = PaintRow(data, 3, 2, 7);
    NameCells(fill, "Fill");
    history.Push(std::move(fill), 1);
    EXPECT_EQ(history.Count(), 2);
    EXPECT_EQ(StepName(*history.NextUndo()), "Fill 2 cells");
    TEdit nothing;
    NameCells(nothing, "Fill");
    EXPECT_TRUE(nothing.Name.empty());
}

} // namespace
