/*
 * Checks operations that rearrange a bank of 256 tiles and the tilemap pointing into it. Each
 * table case is applied to one common workspace, and the result is compared with an expected
 * workspace built by plain copying and renumbering, then undone and redone byte for byte. The
 * workspace holds one lost cell, whose pixels in the map picture match no tile, so an operation
 * that redraws the picture needlessly is caught. Separate tests cover slot counting, how steps
 * enter the history, and merging followed by removal.
 */
#include "EditHistory.h"
#include "Mode7Formats.h"
#include "TileBank.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int Cells = TMode7Data::MapCells;
// With the stripes in Workspace, cell (9, 2) has tile stripes[(9 / 3 + 2) % 6] = stripes[5] = 5.
constexpr int LostColumn = 9;
constexpr int LostRow = 2;

// Pixel p gets seed + p, wrapped to a byte, so tiles with different seeds differ at every pixel.
// Seed 170 gives 170 to 233.
void FillTile(TMode7Data& data, int tile, int seed) {
    for (int p = 0; p < TMode7Data::TileBytes; ++p)
        data.Tiles[static_cast<std::size_t>(tile * TMode7Data::TileBytes + p)] =
            static_cast<std::uint8_t>(seed + p);
}

// The two slots must differ, since memcpy does not allow overlapping ranges.
void CopyTile(TMode7Data& data, int from, int to) {
    std::memcpy(data.Tiles.data() + to * 64, data.Tiles.data() + from * 64, 64);
}

// Tiles 0 to 5 distinct, 6 a copy of 2, 7 unused and not clear, 9 an unused copy of 2, the rest
// clear. The map in stripes of tiles 3, 1, 0, 2, 6, 5 (tile 4 unused, first use not in slot order),
// with one lost cell whose pixels are not its tile's, as after an import that ran out of slots.
TMode7Data Workspace() {
    TMode7Data data;
    for (int t = 0; t < 6; ++t)
        FillTile(data, t, t * 11 + 1);
    CopyTile(data, 2, 6);
    FillTile(data, 7, 170);
    CopyTile(data, 2, 9);
    const std::uint8_t stripes[] = {3, 1, 0, 2, 6, 5};
    for (int row = 0; row < Cells; ++row)
        for (int column = 0; column < Cells; ++column)
            data.Tilemap[static_cast<std::size_t>(row * Cells + column)] = stripes[(column / 3 + row) % 6];
    // Must come before the lost cell is written, because rendering redraws every cell from its
    // tile. The lost rows take 240 to 247, above the highest pixel in the tiles filled here, 233.
    data.RenderTilemap();
    for (int r = 0; r < TMode7Data::CellSide; ++r)
        std::memset(data.MapPicture.Row(LostRow * 8 + r) + LostColumn * 8, 240 + r, 8);
    return data;
}

std::vector<std::uint8_t> MapPixels(const TMode7Data& data) {
    std::vector<std::uint8_t> map;
    // Goes through Row for each line, so the result does not depend on how the picture arranges
    // its rows in memory.
    for (int y = 0; y < TMode7Data::MapSide; ++y)
        map.insert(map.end(), data.MapPicture.Row(y), data.MapPicture.Row(y) + TMode7Data::MapSide);
    return map;
}

// What the tilemap and tiles draw, apart from the map picture.
std::vector<std::uint8_t> Drawn(const TMode7Data& data) {
    // Rendering wipes lost cells, so it is done on a copy and the caller's map picture stays as it
    // was.
    TMode7Data copy = data;
    copy.RenderTilemap();
    return MapPixels(copy);
}

// Each cell is mapped once from its old number, so a function that exchanges two numbers works in
// one pass. Results must fit 0 to 255.
void Renumber(TMode7Data& data, const std::function<int(int)>& number) {
    for (std::uint8_t& tile : data.Tilemap)
        tile = static_cast<std::uint8_t>(number(tile));
}

void Nothing(TMode7Data&) {}

// Tile numbers repeat every 256 cells, so no slot is left unused. The render also removes the lost
// cell.
void AllSlotsUsed(TMode7Data& data) {
    for (int cell = 0; cell < TMode7Data::CellCount; ++cell)
        data.Tilemap[static_cast<std::size_t>(cell)] = static_cast<std::uint8_t>(cell % 256);
    data.RenderTilemap();
}

// One row of the table. Prepare adjusts the common workspace before the snapshots are taken;
// Operation and Expect then start from equal copies of it.
struct TBankCase {
    const char* Name;
    std::function<void(TMode7Data&)> Prepare;
    std::function<TEdit(TMode7Data&)> Operation;
    // The expected tilemap and tiles, made from the prepared workspace the plain way.
    std::function<void(TMode7Data&)> Expect;
    const char* StepName; // "" for an edit that changes nothing
    // False means the map picture must stay identical, lost cell included. True means that exactly
    // the cells given another tile are redrawn.
    bool ChangesMap;
};

const TBankCase BankCases[] = {
    {"SwapRenumbersBothTiles", Nothing, [](TMode7Data& d) { return SwapTiles(d, 1, 3); },
     [](TMode7Data& d) {
         Renumber(d, [](int t) { return t == 1 ? 3 : t == 3 ? 1 : t; });
         std::swap_ranges(d.Tiles.begin() + 64, d.Tiles.begin() + 128, d.Tiles.begin() + 192);
     },
     "Swap tiles 1 and 3", false},
    {"SwapWithAnUnusedSlot", Nothing, [](TMode7Data& d) { return SwapTiles(d, 255, 0); },
     [](TMode7Data& d) {
         // No cell shows tile 255 beforehand, so renumbering one way is enough.
         Renumber(d, [](int t) { return t == 0 ? 255 : t; });
         std::swap_ranges(d.Tiles.begin(), d.Tiles.begin() + 64, d.Tiles.begin() + 255 * 64);
     },
     "Swap tiles 255 and 0", false},
    {"SwapWithItself", Nothing, [](TMode7Data& d) { return SwapTiles(d, 4, 4); }, Nothing, "", false},
    {"SwapOutOfRange", Nothing, [](TMode7Data& d) { return SwapTiles(d, 0, 256); }, Nothing, "", false},
    {"DuplicateIntoFirstFreeSlot", Nothing, [](TMode7Data& d) { return DuplicateTile(d, 2); },
     [](TMode7Data& d) { CopyTile(d, 2, 8); }, "Duplicate tile 2 as tile 8", false},
    {"DuplicateIntoAnUnusedSlotWhenNoneIsClear",
     [](TMode7Data& d) {
         // Slot 9 already holds a copy of tile 2, so after this loop no slot is clear. Slot 4 is
         // then the lowest unused one, and the duplicate is expected there.
         for (int t = 8; t < 256; ++t)
             if (t != 9) FillTile(d, t, t);
         d.RenderTilemap();
     },
     [](TMode7Data& d) { return DuplicateTile(d, 2); }, [](TMode7Data& d) { CopyTile(d, 2, 4); },
     "Duplicate tile 2 as tile 4", false},
    {"DuplicateWithNoFreeSlot", AllSlotsUsed, [](TMode7Data& d) { return DuplicateTile(d, 2); }, Nothing, "",
     false},
    {"DuplicateOutOfRange", Nothing, [](TMode7Data& d) { return DuplicateTile(d, -1); }, Nothing, "", false},
    {"UniqueCellTakesACopy", Nothing, [](TMode7Data& d) { return MakeCellUnique(d, 3, 0); },
     [](TMode7Data& d) {
         // Cell (3, 0) shows stripes[1] = 1, and slot 8 is the first clear one; slots 4 and 7 are
         // unused but hold pixels.
         CopyTile(d, 1, 8);
         d.Tilemap[3] = 8;
     },
     "Make cell 3, 0 unique as tile 8", false},
    {"UniqueLostCellKeepsItsPixels", Nothing,
     [](TMode7Data& d) { return MakeCellUnique(d, LostColumn, LostRow); },
     [](TMode7Data& d) {
         // The new slot takes the bytes of tile 5, not the lost pixels. Those stay in the map
         // picture alone, which this case requires to be unchanged.
         const std::size_t cell = LostRow * Cells + LostColumn;
         CopyTile(d, d.Tilemap[cell], 8);
         d.Tilemap[cell] = 8;
     },
     "Make cell 9, 2 unique as tile 8", false},
    {"UniqueCellAlreadyAlone", [](TMode7Data& d) { d.Tilemap[5] = 7; },
     [](TMode7Data& d) { return MakeCellUnique(d, 5, 0); }, Nothing, "", false},
    {"UniqueOffTheMap", Nothing, [](TMode7Data& d) { return MakeCellUnique(d, 128, 0); }, Nothing, "", false},
    {"RemoveUnusedCompactsInFirstUseOrder", Nothing, [](TMode7Data& d) { return RemoveUnusedTiles(d); },
     [](TMode7Data& d) {
         // First use 3, 1, 0, 2, 6, 5; slots 4, 7 and 9 held something and go.
         const int order[] = {3, 1, 0, 2, 6, 5};
         // Built in a separate clear bank, since moving tiles in place would overwrite slot 0 with
         // tile 3 before tile 0 had moved to slot 2. Slots past the sixth end up clear.
         decltype(d.Tiles) tiles{};
         int number[256] = {};
         for (int i = 0; i < 6; ++i) {
             std::memcpy(tiles.data() + i * 64, d.Tiles.data() + order[i] * 64, 64);
             number[order[i]] = i;
         }
         d.Tiles = tiles;
         Renumber(d, [&](int t) { return number[t]; });
     },
     "Remove 4 unused tiles", false},
    {"RemoveUnusedAfterAnImportDoesNothing",
     [](TMode7Data& d) {
         // Slots 0 and 1 are already in first-use order and the rest are clear, so there is
         // nothing to remove or move.
         d.Tilemap.fill(0);
         d.Tilemap[1] = 1;
         d.Tiles.fill(0);
         FillTile(d, 0, 3);
         FillTile(d, 1, 4);
         d.RenderTilemap();
     },
     [](TMode7Data& d) { return RemoveUnusedTiles(d); }, Nothing, "", false},
    {"RemoveUnusedOnlyReorders",
     [](TMode7Data& d) {
         // After the swap cell 0 shows tile 1 and cell 1 shows tile 0, so first use runs 1, 0, 2
         // and on. No slot is unused, hence a step name without a count.
         AllSlotsUsed(d);
         SwapTiles(d, 0, 1);
     },
     [](TMode7Data& d) { return RemoveUnusedTiles(d); },
     [](TMode7Data& d) {
         Renumber(d, [](int t) { return t < 2 ? 1 - t : t; });
         std::swap_ranges(d.Tiles.begin(), d.Tiles.begin() + 64, d.Tiles.begin() + 64);
     },
     "Order tiles by first use", false},
    {"MergeIdenticalMovesLaterCopies", Nothing, [](TMode7Data& d) { return MergeIdenticalTiles(d); },
     [](TMode7Data& d) { Renumber(d, [](int t) { return t == 6 ? 2 : t; }); }, "Merge 1 identical tile",
     false},
    {"MergeIdenticalClearTilesTakeTheFirstClearSlot",
     [](TMode7Data& d) {
         // Slots 200 and 201 are clear, as is slot 8, so both cells move to 8. With tile 6 merging
         // into 2, that makes three.
         d.Tilemap[0] = 200;
         d.Tilemap[1] = 201;
     },
     [](TMode7Data& d) { return MergeIdenticalTiles(d); },
     [](TMode7Data& d) { Renumber(d, [](int t) { return t == 6     ? 2
                                                        : t >= 200 ? 8
                                                                   : t; }); },
     "Merge 3 identical tiles", false},
    {"MergeWithNothingAlike",
     [](TMode7Data& d) {
         // Slots 6 and 9 were the copies of tile 2; new seeds make them differ from it and from
         // each other.
         FillTile(d, 6, 99);
         FillTile(d, 9, 98);
         d.RenderTilemap();
     },
     [](TMode7Data& d) { return MergeIdenticalTiles(d); }, Nothing, "", false},
    {"ReplaceTileEverywhere", Nothing, [](TMode7Data& d) { return ReplaceTile(d, 1, 5); },
     [](TMode7Data& d) { Renumber(d, [](int t) { return t == 1 ? 5 : t; }); }, "Replace tile 1 by tile 5",
     true},
    {"ReplaceTheLostCellsTile", Nothing,
     [](TMode7Data& d) { return ReplaceTile(d, d.Tilemap[LostRow * Cells + LostColumn], 4); },
     [](TMode7Data& d) {
         // Read before renumbering, which overwrites this very cell.
         const int lost = d.Tilemap[LostRow * Cells + LostColumn];
         Renumber(d, [lost](int t) { return t == lost ? 4 : t; });
     },
     "Replace tile 5 by tile 4", true},
    {"ReplaceAnUnusedTile", Nothing, [](TMode7Data& d) { return ReplaceTile(d, 4, 1); }, Nothing, "", false},
};

class TileBankTest : public testing::TestWithParam<TBankCase> {};

// The edit is already applied when it is pushed, so the history is only asked to reverse and
// repeat it.
TEST_P(TileBankTest, DoesWhatItsNameSaysAndUndoRestoresEveryByte) {
    const TBankCase& c = GetParam();
    TMode7Data data = Workspace();
    c.Prepare(data);
    TMode7Data expected = data;
    // Taken before the operation, these serve both the comparison after it and the check after
    // undo. The lost pixels can be recovered only from such a copy, not by rendering.
    const std::vector<std::uint8_t> map = MapPixels(data);
    const std::vector<std::uint8_t> vram = EncodeVRAM(data.Tilemap, data.Tiles);

    TEditHistory history;
    const TEdit edit = c.Operation(data);
    c.Expect(expected);
    // An edit that changes nothing must carry the same name as a default TEdit, whatever that name
    // is.
    EXPECT_EQ(StepName(edit), *c.StepName ? std::string(c.StepName) : StepName(TEdit{}));
    EXPECT_EQ(edit.Empty(), *c.StepName == 0);
    EXPECT_TRUE(data.Tilemap == expected.Tilemap) << "tilemap";
    EXPECT_TRUE(data.Tiles == expected.Tiles) << "tiles";
    if (!c.ChangesMap) {
        EXPECT_TRUE(MapPixels(data) == map) << "the map picture changed";
        // Compares what the tiles really draw, because an unchanged map picture would hide a wrong
        // tile or number.
        EXPECT_TRUE(Drawn(data) == Drawn(expected)) << "the map draws something else";
    } else {
        // The cells that took another tile show it; every other cell keeps its pixels.
        std::vector<std::uint8_t> shown = map;
        const std::vector<std::uint8_t> drawn = Drawn(data);
        for (int y = 0; y < TMode7Data::MapSide; ++y)
            for (int x = 0; x < TMode7Data::MapSide; ++x) {
                const std::size_t cell = static_cast<std::size_t>(y / 8 * Cells + x / 8);
                const std::size_t at = static_cast<std::size_t>(y * TMode7Data::MapSide + x);
                // The even bytes of the encoded VRAM hold the tilemap, so this is the cell's tile
                // before the edit. Pixel (72, 16) lies in cell 2 * 128 + 9 = 265, at byte 530.
                if (data.Tilemap[cell] != vram[cell * 2]) shown[at] = drawn[at];
            }
        EXPECT_FALSE(MapPixels(data) == map) << "the map picture did not change";
        EXPECT_TRUE(MapPixels(data) == shown) << "the map picture does not show the replacement";
    }
    const std::vector<std::uint8_t> changedVram = EncodeVRAM(data.Tilemap, data.Tiles);
    const std::vector<std::uint8_t> changedMap = MapPixels(data);

    history.Push(edit, 1);
    history.Undo(data);
    EXPECT_TRUE(EncodeVRAM(data.Tilemap, data.Tiles) == vram) << "undo did not restore the bank and tilemap";
    EXPECT_TRUE(MapPixels(data) == map) << "undo did not restore the map picture";
    history.Redo(data);
    EXPECT_TRUE(EncodeVRAM(data.Tilemap, data.Tiles) == changedVram) << "redo did not make the same change";
    EXPECT_TRUE(MapPixels(data) == changedMap) << "redo drew another map";
}

INSTANTIATE_TEST_SUITE_P(Operations, TileBankTest, testing::ValuesIn(BankCases),
                         [](const testing::TestParamInfo<TBankCase>& info) {
                             // GoogleTest requires these names to be unique and made of letters
                             // and digits only.
                             return std::string(info.param.Name);
                         });

TEST(TileBank, UsesAndFreeSlots) {
    TMode7Data data = Workspace();
    const auto uses = TileUses(data);
    EXPECT_EQ(uses[4], 0);
    EXPECT_GT(uses[3], 0);
    int total = 0;
    for (const int n : uses)
        total += n;
    // Each cell counts towards exactly one tile, so the uses add up to the number of cells.
    EXPECT_EQ(total, TMode7Data::CellCount);
    EXPECT_EQ(FirstFreeSlot(data), 8);
    DuplicateTile(data, 0);
    // Slot 9 is skipped because it holds pixels, though no cell shows it; clear slots come first.
    EXPECT_EQ(FirstFreeSlot(data), 10) << "the copy in slot 8 is no longer free";
    AllSlotsUsed(data);
    EXPECT_EQ(FirstFreeSlot(data), -1);
}

TEST(TileBank, NamedStepsNeverJoinTheStrokeBefore) {
    TMode7Data data = Workspace();
    TEditHistory history;
    const TCellPosition cell[] = {{0, 0}};
    // All three pushes pass the same 7, so that number alone would not keep them apart. Cell (0,
    // 0) goes from tile 3 to 4, to 5 by the swap, then to 1, so no edit is empty.
    history.Push(SetCells(data, cell, 4), 7);
    history.Push(SwapTiles(data, 4, 5), 7);
    EXPECT_EQ(history.Count(), 2);
    history.Push(SetCells(data, cell, 1), 7);
    EXPECT_EQ(history.Count(), 3);
    EXPECT_EQ(StepName(*history.Undo(data)), "Paint 1 cell");
    EXPECT_EQ(StepName(*history.Undo(data)), "Swap tiles 4 and 5");
}

TEST(TileBank, RemoveUnusedThenMergeLeavesOneSlotPerLook) {
    TMode7Data data = Workspace();
    const std::vector<std::uint8_t> drawn = Drawn(data);
    MergeIdenticalTiles(data);
    const TEdit removed = RemoveUnusedTiles(data);
    // One more than in the table's removal case, because merging has left slot 6 unused. Tiles 0,
    // 1, 2, 3 and 5 remain and fill slots 0 to 4.
    EXPECT_EQ(StepName(removed), "Remove 5 unused tiles");
    EXPECT_EQ(FirstFreeSlot(data), 5);
    EXPECT_TRUE(Drawn(data) == drawn);
}

} // namespace
