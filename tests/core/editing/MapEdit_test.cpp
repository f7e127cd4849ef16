#include "MapEdit.h"
#include "Mode7Formats.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int Cells = TMode7Data::MapCells;
constexpr int LostColumn = 5;
constexpr int LostRow = 6;

// Four tiles of distinct pixels; the map in 4 x 4 blocks of tiles 0, 1 and 2 (no two blocks of one
// tile share an edge), tile 3 unused; cell (5, 6) holds pixels its tile does not, as after an
// import that ran out of tiles.
TMode7Data Workspace() {
    TMode7Data data;
    for (int t = 0; t < 4; ++t)
        for (int p = 0; p < TMode7Data::TileBytes; ++p)
            data.Tiles[static_cast<std::size_t>(t * TMode7Data::TileBytes + p)] =
                static_cast<std::uint8_t>(t * 7 + p + 1);
    for (int row = 0; row < Cells; ++row)
        for (int column = 0; column < Cells; ++column)
            data.Tilemap[static_cast<std::size_t>(row * Cells + column)] =
                static_cast<std::uint8_t>((column / 4 + row / 4) % 3);
    data.RenderTilemap();
    for (int r = 0; r < TMode7Data::CellSide; ++r)
        std::memset(data.MapPicture.Row(LostRow * 8 + r) + LostColumn * 8, 200 + r, 8);
    return data;
}

// Everything an edit may touch, byte for byte: the three saved files, the map picture's pixels and
// its colour table.
struct TSnapshot {
    std::vector<std::uint8_t> VRAM;
    std::vector<std::uint8_t> Tilemap;
    std::vector<std::uint8_t> Palette;
    std::vector<std::uint8_t> Map;
    TPalette MapColours;

    friend bool operator==(const TSnapshot&, const TSnapshot&) = default;
};

TSnapshot Snapshot(const TMode7Data& data) {
    TSnapshot s;
    s.VRAM = EncodeVRAM(data.Tilemap, data.Tiles);
    s.Tilemap.assign(data.Tilemap.begin(), data.Tilemap.end());
    s.Palette = EncodePalette(data.Palette);
    for (int y = 0; y < TMode7Data::MapSide; ++y)
        s.Map.insert(s.Map.end(), data.MapPicture.Row(y), data.MapPicture.Row(y) + TMode7Data::MapSide);
    s.MapColours = data.MapPicture.ColorTable;
    return s;
}

// The map picture expected after an edit, worked out the slow way: a cell whose tile number or
// tile changed shows its tile, every other cell keeps its pixels.
std::vector<std::uint8_t> ExpectedMap(const TMode7Data& before, const TMode7Data& after) {
    std::vector<std::uint8_t> map = Snapshot(before).Map;
    for (int cell = 0; cell < TMode7Data::CellCount; ++cell) {
        const std::size_t t0 = before.Tilemap[static_cast<std::size_t>(cell)];
        const std::size_t t1 = after.Tilemap[static_cast<std::size_t>(cell)];
        const bool changed =
            t0 != t1 || std::memcmp(before.Tiles.data() + t1 * 64, after.Tiles.data() + t1 * 64, 64) != 0;
        if (!changed) continue;
        for (int r = 0; r < 8; ++r)
            std::memcpy(map.data() + static_cast<std::size_t>((cell / Cells * 8 + r) * TMode7Data::MapSide +
                                                              cell % Cells * 8),
                        after.Tiles.data() + t1 * 64 + static_cast<std::size_t>(r * 8), 8);
    }
    return map;
}

void SetNaive(TMode7Data& data, int column, int row, std::uint8_t tile) {
    data.Tilemap[static_cast<std::size_t>(row * Cells + column)] = tile;
}

struct TEditCase {
    const char* Name;
    std::function<void(TMode7Data&)> Prepare; // turns the common workspace into this case's start
    std::function<TEdit(TMode7Data&)> Edit;
    // Applies the expected change to the data files directly, cell by cell.
    std::function<void(TMode7Data&)> Expect;
    int CellsChanged;
    int TilesChanged;
    int ColoursChanged;
    int PixelsKept; // lost cells whose pixels the edit keeps for undo
};

void Uniform(TMode7Data& data) {
    data.Tilemap.fill(1);
    data.RenderTilemap();
}

void Nothing(TMode7Data&) {}

const TEditCase EditCases[] = {
    {"BrushTwoCellsOneAlreadyHoldsTile", Nothing,
     [](TMode7Data& d) {
         const TCellPosition cells[] = {{0, 0}, {4, 0}};
         return SetCells(d, cells, 1);
     },
     [](TMode7Data& d) { SetNaive(d, 0, 0, 1); }, 1, 0, 0, 0},
    {"BrushCellsOffTheMapAreSkipped", Nothing,
     [](TMode7Data& d) {
         const TCellPosition cells[] = {{-1, 0}, {128, 3}, {3, 128}, {127, 127}};
         return SetCells(d, cells, 3);
     },
     [](TMode7Data& d) { SetNaive(d, 127, 127, 3); }, 1, 0, 0, 0},
    {"BrushOnALostCellKeepsItsPixels", Nothing,
     [](TMode7Data& d) {
         const TCellPosition cells[] = {{LostColumn, LostRow}};
         return SetCells(d, cells, 3);
     },
     [](TMode7Data& d) { SetNaive(d, LostColumn, LostRow, 3); }, 1, 0, 0, 1},
    {"RectangleCornersReversedAndClipped", Nothing,
     [](TMode7Data& d) {
         return FillCellRect(d, {130, 2, 126, -4}, 3);
     },
     [](TMode7Data& d) {
         for (int row = 0; row <= 2; ++row)
             for (int column = 126; column <= 127; ++column)
                 SetNaive(d, column, row, 3);
     },
     6, 0, 0, 0},
    {"RectangleWhollyOffTheMap", Nothing,
     [](TMode7Data& d) {
         return FillCellRect(d, {128, 0, 140, 5}, 3);
     },
     Nothing, 0, 0, 0, 0},
    {"RectangleOverLostCell", Nothing,
     [](TMode7Data& d) {
         return FillCellRect(d, {4, 4, 7, 7}, 0);
     },
     [](TMode7Data& d) {
         for (int row = 4; row <= 7; ++row)
             for (int column = 4; column <= 7; ++column)
                 SetNaive(d, column, row, 0);
     },
     16, 0, 0, 1},
    {"StampPartlyOffTheMap", Nothing,
     [](TMode7Data& d) {
         return StampCells(d, {3, 2, {3, 1, 0, 2, 2, 3}}, 126, 127);
     },
     [](TMode7Data& d) {
         SetNaive(d, 126, 127, 3);
         SetNaive(d, 127, 127, 1);
     },
     2, 0, 0, 0},
    {"StampAboveAndLeftOfTheMap", Nothing,
     [](TMode7Data& d) {
         return StampCells(d, {2, 2, {3, 3, 3, 3}}, -1, -1);
     },
     [](TMode7Data& d) { SetNaive(d, 0, 0, 3); }, 1, 0, 0, 0},
    {"StampFarOffDoesNotOverflow", Nothing,
     [](TMode7Data& d) {
         return StampCells(d, {2, 1, {3, 3}}, 2147483647, 2147483647);
     },
     Nothing, 0, 0, 0, 0},
    {"StampWithWrongTileCountIsRefused", Nothing,
     [](TMode7Data& d) {
         return StampCells(d, {2, 2, {3, 3, 3}}, 0, 0);
     },
     Nothing, 0, 0, 0, 0},
    {"FloodFillStopsAtOtherTiles", Nothing, [](TMode7Data& d) { return FloodFillCells(d, 9, 1, 3); },
     [](TMode7Data& d) {
         for (int row = 0; row < 4; ++row)
             for (int column = 8; column < 12; ++column)
                 SetNaive(d, column, row, 3);
     },
     16, 0, 0, 0},
    {"FloodFillWithTheSameTile", Nothing, [](TMode7Data& d) { return FloodFillCells(d, 9, 1, 2); }, Nothing,
     0, 0, 0, 0},
    {"FloodFillOffTheMap", Nothing, [](TMode7Data& d) { return FloodFillCells(d, 128, 0, 3); }, Nothing, 0, 0,
     0, 0},
    {"FloodFillWholeMap", Uniform, [](TMode7Data& d) { return FloodFillCells(d, 127, 127, 2); },
     [](TMode7Data& d) { d.Tilemap.fill(2); }, TMode7Data::CellCount, 0, 0, 0},
    {"TilePixelRedrawsEveryCellOfTheTile", Nothing,
     [](TMode7Data& d) { return SetTilePixel(d, 1, 7, 2, 99); },
     [](TMode7Data& d) { d.Tiles[1 * 64 + 2 * 8 + 7] = 99; }, 0, 1, 0, 0},
    {"TilePixelOfTheLostCellsTile", Nothing,
     [](TMode7Data& d) { return SetTilePixel(d, (LostColumn / 4 + LostRow / 4) % 3, 0, 0, 5); },
     [](TMode7Data& d) { d.Tiles[static_cast<std::size_t>((LostColumn / 4 + LostRow / 4) % 3 * 64)] = 5; }, 0,
     1, 0, 1},
    {"TilePixelOfAnUnusedTile", Nothing, [](TMode7Data& d) { return SetTilePixel(d, 255, 0, 7, 1); },
     [](TMode7Data& d) { d.Tiles[255 * 64 + 56] = 1; }, 0, 1, 0, 0},
    {"TilePixelUnchanged", Nothing, [](TMode7Data& d) { return SetTilePixel(d, 0, 0, 0, 1); }, Nothing, 0, 0,
     0, 0},
    {"TilePixelOutOfRange", Nothing,
     [](TMode7Data& d) {
         TEdit edit = SetTilePixel(d, 256, 0, 0, 9);
         MergeEdit(edit, SetTilePixel(d, 0, 8, 0, 9));
         MergeEdit(edit, SetTilePixel(d, 0, 0, -1, 9));
         return edit;
     },
     Nothing, 0, 0, 0, 0},
    {"PaletteColour", Nothing, [](TMode7Data& d) { return SetPaletteColour(d, 24, 0x7C1F); },
     [](TMode7Data& d) { DecodeColor(0x7C1F, d.Palette[24]); }, 0, 0, 1, 0},
    {"PaletteColourIgnoresBit15", Nothing, [](TMode7Data& d) { return SetPaletteColour(d, 255, 0x8001); },
     [](TMode7Data& d) { DecodeColor(0x0001, d.Palette[255]); }, 0, 0, 1, 0},
    {"PaletteColourThatTheEntryHolds", Nothing,
     [](TMode7Data& d) { return SetPaletteColour(d, 3, EncodeColor(d.Palette[3])); }, Nothing, 0, 0, 0, 0},
    {"PaletteEntryOutOfRange", Nothing, [](TMode7Data& d) { return SetPaletteColour(d, 256, 0); }, Nothing, 0,
     0, 0, 0},
};

class EditTest : public testing::TestWithParam<TEditCase> {};

TEST_P(EditTest, ChangesWhatItSaysAndUndoRestoresEveryByte) {
    const TEditCase& c = GetParam();
    TMode7Data data = Workspace();
    c.Prepare(data);
    const TMode7Data before = data;
    const TSnapshot original = Snapshot(data);

    const TEdit edit = c.Edit(data);
    TMode7Data expected = before;
    c.Expect(expected);
    const TSnapshot changed = Snapshot(data);
    EXPECT_EQ(changed.VRAM, Snapshot(expected).VRAM);
    EXPECT_EQ(changed.Tilemap, Snapshot(expected).Tilemap);
    EXPECT_EQ(changed.Palette, Snapshot(expected).Palette);
    EXPECT_TRUE(changed.Map == ExpectedMap(before, data)) << "map picture does not follow the edit";
    EXPECT_TRUE(data.MapPicture.ColorTable == data.Palette) << "map picture colours do not follow";
    EXPECT_EQ(edit.CellCount(), c.CellsChanged);
    EXPECT_EQ(edit.TileCount(), c.TilesChanged);
    EXPECT_EQ(edit.ColourCount(), c.ColoursChanged);
    EXPECT_EQ(static_cast<int>(edit.KeptPixels.size()), c.PixelsKept);
    EXPECT_EQ(edit.Empty(), c.CellsChanged + c.TilesChanged + c.ColoursChanged == 0);

    UndoEdit(data, edit);
    EXPECT_TRUE(Snapshot(data) == original) << "undo did not restore every byte";
    RedoEdit(data, edit);
    EXPECT_TRUE(Snapshot(data) == changed) << "redo did not make the same change";
    UndoEdit(data, edit);
    EXPECT_TRUE(Snapshot(data) == original) << "second undo did not restore every byte";
}

INSTANTIATE_TEST_SUITE_P(Operations, EditTest, testing::ValuesIn(EditCases),
                         [](const testing::TestParamInfo<TEditCase>& info) {
                             return std::string(info.param.Name);
                         });

// A drag made of many operations merged into one step, some touching a cell twice, a lost cell,
// and a tile whose cells the same drag repainted.
struct TDragCase {
    const char* Name;
    std::function<TEdit(TMode7Data&)> FirstStep;
    std::function<TEdit(TMode7Data&)> SecondStep;
    int Cells;
};

const TDragCase DragCases[] = {
    {"BrushOverTheSameCellsTwice",
     [](TMode7Data& d) {
         const TCellPosition cells[] = {{LostColumn, LostRow}, {0, 0}};
         return SetCells(d, cells, 3);
     },
     [](TMode7Data& d) {
         const TCellPosition cells[] = {{LostColumn, LostRow}, {1, 0}};
         return SetCells(d, cells, 1);
     },
     3},
    {"CellsThenTheirTile",
     [](TMode7Data& d) {
         return FillCellRect(d, {0, 0, 9, 9}, 3);
     },
     [](TMode7Data& d) { return SetTilePixel(d, 3, 4, 4, 250); }, 100},
    {"TileThenItsCells", [](TMode7Data& d) { return SetTilePixel(d, 0, 1, 1, 250); },
     [](TMode7Data& d) { return FloodFillCells(d, LostColumn, LostRow, 0); }, 16},
    {"SliderDrag", [](TMode7Data& d) { return SetPaletteColour(d, 7, 0x1234); },
     [](TMode7Data& d) { return SetPaletteColour(d, 7, 0x0421); }, 0},
};

class DragTest : public testing::TestWithParam<TDragCase> {};

TEST_P(DragTest, MergedStepUndoesAsOne) {
    const TDragCase& c = GetParam();
    TMode7Data data = Workspace();
    const TSnapshot original = Snapshot(data);
    TEdit edit = c.FirstStep(data);
    MergeEdit(edit, c.SecondStep(data));
    const TSnapshot changed = Snapshot(data);
    EXPECT_EQ(edit.CellCount(), c.Cells);
    UndoEdit(data, edit);
    EXPECT_TRUE(Snapshot(data) == original);
    RedoEdit(data, edit);
    EXPECT_TRUE(Snapshot(data) == changed);
}

INSTANTIATE_TEST_SUITE_P(Drags, DragTest, testing::ValuesIn(DragCases),
                         [](const testing::TestParamInfo<TDragCase>& info) {
                             return std::string(info.param.Name);
                         });

struct TCopyCase {
    const char* Name;
    TCellRect Rect;
    TCellBlock Expected;
};

const TCopyCase CopyCases[] = {
    {"OneCell", {4, 0, 4, 0}, {1, 1, {1}}},
    {"AcrossBlocks", {3, 3, 4, 4}, {2, 2, {0, 1, 1, 2}}},
    {"CornersReversed", {4, 4, 3, 3}, {2, 2, {0, 1, 1, 2}}},
    {"ClippedAtTheCorner", {127, 127, 200, 130}, {1, 1, {(127 / 4 + 127 / 4) % 3}}},
    {"OffTheMap", {-5, 0, -1, 3}, {}},
};

class CopyTest : public testing::TestWithParam<TCopyCase> {};

TEST_P(CopyTest, CopiesTileNumbersRowByRow) {
    const TMode7Data data = Workspace();
    EXPECT_EQ(CopyCells(data, GetParam().Rect), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Rectangles, CopyTest, testing::ValuesIn(CopyCases),
                         [](const testing::TestParamInfo<TCopyCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST(EditOperations, CopyThenStampElsewhereRepeatsTheBlock) {
    TMode7Data data = Workspace();
    const TCellBlock block = CopyCells(data, {0, 0, 5, 2});
    StampCells(data, block, 60, 70);
    EXPECT_EQ(CopyCells(data, {60, 70, 65, 72}), block);
}

TEST(EditOperations, FillOfTheWholeMapKeepsFourBytesACell) {
    TMode7Data data;
    const TEdit edit = FloodFillCells(data, 0, 0, 1);
    ASSERT_EQ(edit.CellCount(), TMode7Data::CellCount);
    EXPECT_LT(edit.Bytes(), std::size_t{TMode7Data::CellCount} * 4 * 2);
}

} // namespace
