#include "EditHistory.h"
#include "Mode7Formats.h"
#include "PixelPaste.h"
#include "Workspace.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr int Cells = TMode7Data::MapCells;

constexpr std::uint16_t Word(int red, int green, int blue) {
    return static_cast<std::uint16_t>(red | green << 5 | blue << 10);
}

// Odd channels: the default palette holds only even ones, so none of these is in it.
constexpr std::uint16_t A = Word(31, 1, 1);
constexpr std::uint16_t B = Word(1, 31, 1);
constexpr std::uint16_t C = Word(1, 1, 31);
constexpr std::uint16_t D = Word(15, 15, 15);

void SetEntry(TMode7Data& data, int entry, std::uint16_t word) {
    DecodeColor(word, data.Palette[static_cast<std::size_t>(entry)]);
    data.ApplyPalette(data.MapPicture);
}

void FillTile(TMode7Data& data, int tile, const std::function<std::uint8_t(int)>& index) {
    for (int p = 0; p < TMode7Data::TileBytes; ++p)
        data.Tiles[static_cast<std::size_t>(tile * TMode7Data::TileBytes + p)] = index(p);
}

std::uint8_t& CellAt(TMode7Data& data, int column, int row) {
    return data.Tilemap[static_cast<std::size_t>(row * Cells + column)];
}

std::uint8_t Checker(int p) {
    return static_cast<std::uint8_t>((p / 8 + p % 8) % 2 ? 2 : 1);
}

// Entries 1 and 2 hold A and B; tile 3 a checkerboard of them, tile 4 all B; cells (0, 0) and
// (1, 0) show tiles 3 and 4, every other cell tile 0. Free: entries 3 up, slots 1, 2 and 5 up.
TMode7Data Target() {
    TMode7Data data;
    SetEntry(data, 1, A);
    SetEntry(data, 2, B);
    FillTile(data, 3, Checker);
    FillTile(data, 4, [](int) { return std::uint8_t{2}; });
    CellAt(data, 0, 0) = 3;
    CellAt(data, 1, 0) = 4;
    data.RenderTilemap();
    return data;
}

// A block of whole cells whose pixel (x, y) has colour(x, y).
TPixelBlock Block(int columns, int rows, const std::function<std::uint16_t(int, int)>& colour) {
    TPixelBlock block{columns, rows, {}};
    for (int y = 0; y < block.Height(); ++y)
        for (int x = 0; x < block.Width(); ++x)
            block.Colours.push_back(colour(x, y));
    return block;
}

std::uint16_t CheckerAB(int x, int y) {
    return (x % 8 + y % 8) % 2 ? B : A;
}

std::vector<std::uint8_t> TileBytes(const TMode7Data& data, int tile) {
    const auto* start = data.Tiles.data() + tile * TMode7Data::TileBytes;
    return {start, start + TMode7Data::TileBytes};
}

std::vector<std::uint8_t> Filled(std::uint8_t index) {
    return std::vector<std::uint8_t>(TMode7Data::TileBytes, index);
}

TEST(PixelPaste, ACellEqualToATileTakesIt) {
    TMode7Data data = Target();
    const TMode7Data before = data;
    const TPixelPaste paste = PastePixels(data, Block(1, 1, CheckerAB), 10, 5);
    EXPECT_EQ(CellAt(data, 10, 5), 3);
    EXPECT_TRUE(paste.Edit.TilePixels.empty());
    EXPECT_TRUE(paste.Edit.Colours.empty());
    EXPECT_EQ(paste.Report, (TPasteReport{1, 0, 0, 0, 0}));
    EXPECT_EQ(StepName(paste.Edit), "Paste 1 x 1 cells");
    EXPECT_EQ(PasteShortfall(paste.Report), "");
    TMode7Data expected = before;
    CellAt(expected, 10, 5) = 3;
    expected.RenderTilemap();
    EXPECT_TRUE(SameWorkspace(data, expected));
}

TEST(PixelPaste, ColoursFindTheirEntriesWhateverTheirNumbers) {
    // The same look with the entries the other way round: the tile's bytes differ, its pixels not.
    TMode7Data data = Target();
    SetEntry(data, 1, B);
    SetEntry(data, 2, A);
    const TPixelPaste paste = PastePixels(data, Block(1, 1, [](int, int) { return A; }), 7, 7);
    EXPECT_EQ(CellAt(data, 7, 7), 4);
    EXPECT_EQ(paste.Report, (TPasteReport{1, 0, 0, 0, 0}));
}

TEST(PixelPaste, ANewCellTakesTheFirstClearSlot) {
    TMode7Data data = Target();
    const TPixelPaste paste =
        PastePixels(data, Block(2, 1, [](int x, int) { return x < 8 ? B : A; }), 20, 30);
    EXPECT_EQ(CellAt(data, 20, 30), 4);
    EXPECT_EQ(CellAt(data, 21, 30), 1);
    EXPECT_EQ(TileBytes(data, 1), Filled(1));
    EXPECT_EQ(paste.Report, (TPasteReport{2, 1, 0, 0, 0}));
    EXPECT_EQ(StepName(paste.Edit), "Paste 2 x 1 cells, 1 new tile");
}

TEST(PixelPaste, RepeatedCellsShareOneNewTile) {
    TMode7Data data = Target();
    const TPixelPaste paste = PastePixels(data, Block(3, 1, [](int, int) { return A; }), 0, 9);
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(CellAt(data, column, 9), 1);
    EXPECT_EQ(paste.Report.NewTiles, 1);
}

TEST(PixelPaste, SlotsThatHoldPixelsAreTakenAfterClearOnes) {
    TMode7Data data = Target();
    // Every unused slot holds pixels but 200; slot 1 holds all A, unused.
    for (int slot = 1; slot < TMode7Data::TileSlots; ++slot)
        if (slot != 3 && slot != 4 && slot != 200)
            FillTile(data, slot, [slot](int p) { return static_cast<std::uint8_t>(p == 0 ? slot : 1); });
    FillTile(data, 1, [](int) { return std::uint8_t{1}; });
    const auto colour = [](int x, int y) {
        const int cell = x / 8;
        if (cell == 0) return A;                        // slot 1, unused but equal
        if (cell == 1) return y == 0 && x == 8 ? C : B; // new: slot 200, the clear one
        return x == 16 && y == 0 ? C : A;               // new: slot 2, after 1 which the first cell holds
    };
    const TPixelPaste paste = PastePixels(data, Block(3, 1, colour), 40, 40);
    EXPECT_EQ(CellAt(data, 40, 40), 1);
    EXPECT_EQ(CellAt(data, 41, 40), 200);
    EXPECT_EQ(CellAt(data, 42, 40), 2);
    EXPECT_EQ(TileBytes(data, 1), Filled(1));
    std::vector<std::uint8_t> second = Filled(1);
    second[0] = 3; // C took entry 3
    EXPECT_EQ(TileBytes(data, 2), second);
    EXPECT_EQ(paste.Report, (TPasteReport{3, 2, 1, 0, 0}));
}

TEST(PixelPaste, NewColoursTakeFreeEntriesMostUsedFirst) {
    TMode7Data data = Target();
    // A lost cell shows entry 3 in the map picture, so entry 3 is not free.
    data.MapPicture.Row(500)[500] = 3;
    // D comes first but C colours more pixels.
    const auto colour = [](int x, int y) { return y * 8 + x < 24 ? D : C; };
    const TPixelPaste paste = PastePixels(data, Block(1, 1, colour), 3, 3);
    EXPECT_EQ(EncodeColor(data.Palette[4]), C);
    EXPECT_EQ(EncodeColor(data.Palette[5]), D);
    EXPECT_EQ(data.MapPicture.ColorTable[4], data.Palette[4]);
    std::vector<std::uint8_t> tile(64, 4);
    std::fill(tile.begin(), tile.begin() + 24, 5);
    EXPECT_EQ(TileBytes(data, 1), tile);
    EXPECT_EQ(CellAt(data, 3, 3), 1);
    EXPECT_EQ(paste.Report, (TPasteReport{1, 1, 2, 0, 0}));
    EXPECT_EQ(StepName(paste.Edit), "Paste 1 x 1 cells, 1 new tile, 2 new colours");
}

TEST(PixelPaste, ACellWithNoSlotLeftTakesTheNearestTile) {
    TMode7Data data = Target();
    // Every slot shown by some cell; slot 77 is all A but its first pixel B, the others entry 0.
    data.Tiles.fill(0);
    FillTile(data, 77, [](int p) { return static_cast<std::uint8_t>(p == 0 ? 2 : 1); });
    for (int cell = 0; cell < TMode7Data::CellCount; ++cell)
        data.Tilemap[static_cast<std::size_t>(cell)] = static_cast<std::uint8_t>(cell % 256);
    data.RenderTilemap();
    const TMode7Data before = data;
    const TPixelPaste paste = PastePixels(data, Block(1, 1, [](int, int) { return A; }), 5, 100);
    EXPECT_EQ(CellAt(data, 5, 100), 77);
    EXPECT_EQ(paste.Report, (TPasteReport{1, 0, 0, 1, 0}));
    EXPECT_EQ(data.Tiles, before.Tiles);
    EXPECT_EQ(PasteShortfall(paste.Report), "1 cell found no free slot and took the nearest tile");
}

TEST(PixelPaste, AColourWithNoFreeEntryTakesTheNearest) {
    // Every entry in use (tile t is all entry t, every slot shown); the default palette holds
    // red 2i, green 2j, blue 30 - 2i at entry 16i + j.
    TMode7Data data;
    for (int t = 0; t < TMode7Data::TileSlots; ++t)
        FillTile(data, t, [t](int) { return static_cast<std::uint8_t>(t); });
    for (int cell = 0; cell < TMode7Data::CellCount; ++cell)
        data.Tilemap[static_cast<std::size_t>(cell)] = static_cast<std::uint8_t>(cell % 256);
    data.RenderTilemap();
    const TMode7Data before = data;
    // (4, 8, 27) lies one step of blue from entry 36 (4, 8, 26), farther from every other.
    const TPixelPaste paste = PastePixels(
        data, Block(2, 1, [](int x, int) { return x < 8 ? Word(4, 8, 27) : Word(4, 8, 26); }), 0, 0);
    EXPECT_EQ(CellAt(data, 0, 0), 36);
    EXPECT_EQ(CellAt(data, 1, 0), 36);
    EXPECT_EQ(data.Palette, before.Palette);
    EXPECT_EQ(paste.Report, (TPasteReport{2, 0, 0, 0, 1}));
    EXPECT_EQ(PasteShortfall(paste.Report), "1 colour took the nearest palette entry");
    EXPECT_EQ(
        PasteShortfall({4, 0, 0, 3, 2}),
        "3 cells found no free slot and took the nearest tile; 2 colours took the nearest palette entry");
}

TEST(PixelPaste, ThePartOffTheMapTakesNothing) {
    // Each cell a colour of its own: only the one on the map may take a tile and an entry.
    const std::uint16_t colours[] = {A, C, D, Word(3, 3, 3)};
    const auto colour = [&](int x, int y) { return colours[(y / 8) * 2 + x / 8]; };
    struct TCase {
        int Column, Row;
        int OnMap; // the block cell that lands on the map
    };
    for (const TCase& c : {TCase{127, 127, 0}, TCase{-1, -1, 3}, TCase{127, -1, 2}}) {
        TMode7Data data = Target();
        const TPixelPaste paste = PastePixels(data, Block(2, 2, colour), c.Column, c.Row);
        EXPECT_EQ(paste.Report.Cells, 1);
        const bool known = c.OnMap == 0; // A has entry 1 already
        EXPECT_EQ(paste.Report.NewColours, known ? 0 : 1);
        EXPECT_EQ(paste.Report.NewTiles, 1);
        const int column = c.Column + c.OnMap % 2;
        const int row = c.Row + c.OnMap / 2;
        EXPECT_EQ(CellAt(data, column, row), 1);
        EXPECT_EQ(TileBytes(data, 1), Filled(known ? 1 : 3));
    }
    TMode7Data data = Target();
    const TMode7Data before = data;
    EXPECT_TRUE(PastePixels(data, Block(2, 2, colour), 128, 0).Edit.Empty());
    EXPECT_TRUE(SameWorkspace(data, before));
}

TEST(PixelPaste, UndoPutsBackEveryByteAndRedoMakesItAgain) {
    TMode7Data data = Target();
    // A lost cell under the paste: undo must show its pixels again.
    for (int r = 0; r < 8; ++r)
        std::memset(data.MapPicture.Row(16 + r) + 8, 9, 8);
    const TMode7Data before = data;
    const auto colour = [](int x, int y) { return x < 8 ? CheckerAB(x, y) : (x + y) % 3 ? C : D; };
    const TPixelPaste paste = PastePixels(data, Block(3, 2, colour), 0, 2);
    const TMode7Data after = data;
    ASSERT_EQ(paste.Report.NewColours, 2);
    UndoEdit(data, paste.Edit);
    EXPECT_TRUE(SameWorkspace(data, before));
    RedoEdit(data, paste.Edit);
    EXPECT_TRUE(SameWorkspace(data, after));
}

TEST(PixelPaste, PastedCellsShowTheCopiedColours) {
    // From work of many tiles and colours into a fresh workspace, and into one that holds other
    // tiles already: the pasted cells draw the copied pixels exactly.
    TMode7Data source;
    FillDistinct(source);
    for (TColorEntry& entry : source.Palette)
        entry.Reserved = 0;
    source.RenderTilemap();
    const TCellRect rect{10, 20, 14, 22};
    const TPixelBlock copied = CopyCellPixels(source, rect);
    ASSERT_EQ(copied.Columns, 5);
    ASSERT_EQ(copied.Rows, 3);
    for (TMode7Data target : {TMode7Data{}, Target()}) {
        const TPixelPaste paste = PastePixels(target, copied, 60, 70);
        EXPECT_EQ(paste.Report.CellsWithoutSlot, 0);
        EXPECT_EQ(paste.Report.NearestColours, 0);
        EXPECT_EQ(CopyCellPixels(target, {60, 70, 64, 72}), copied);
    }
}

} // namespace
