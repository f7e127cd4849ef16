#include "CellContents.h"
#include "Error.h"
#include "JsonReader.h"
#include "TileUsage.h"
#include "UMode7Data.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Failures name cells as (column, row); found by argument lookup, so it sits beside the type.
static void PrintTo(const TCellPosition& cell, std::ostream* out) {
    *out << "(" << cell.Column << ", " << cell.Row << ")";
}

namespace {

void FillCell(TMode7Data& data, int column, int row, const std::uint8_t* block) {
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            data.MapPicture.Row(row * 8 + r)[column * 8 + c] = block[r * 8 + c];
}

std::uint8_t* Tile(TMode7Data& data, int t) {
    return data.Tiles.data() + t * 64;
}

// A block whose rows differ from its columns, so that a transposed compare is caught.
std::array<std::uint8_t, 64> Stripes(std::uint8_t first) {
    std::array<std::uint8_t, 64> block{};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            block[r * 8 + c] = static_cast<std::uint8_t>(first + r);
    return block;
}

struct TUsageCase {
    const char* Name;
    std::function<void(TMode7Data&)> Change; // applied to a fresh workspace
    std::vector<TCellPosition> Lost;
    std::int32_t UsesOfTile0;
    std::int32_t UsesOfTile1;
};

void PrintTo(const TUsageCase& c, std::ostream* out) {
    *out << c.Name;
}

class LostCells : public ::testing::TestWithParam<TUsageCase> {};

TEST_P(LostCells, AreTheCellsWhoseTileDoesNotHoldThem) {
    const TUsageCase& c = GetParam();
    auto data = std::make_unique<TMode7Data>();
    c.Change(*data);
    const TTileUsage usage = AnalyzeTileUsage(*data);
    EXPECT_EQ(usage.LostCells, c.Lost);
    EXPECT_EQ(usage.Uses[0], c.UsesOfTile0);
    EXPECT_EQ(usage.Uses[1], c.UsesOfTile1);
}

const std::vector<TUsageCase> UsageCases = {
    {"fresh_workspace", [](TMode7Data&) {}, {}, 16384, 0},
    {"last_pixel_of_a_cell_differs",
     [](TMode7Data& d) { d.MapPicture.Row(2 * 8 + 7)[5 * 8 + 7] = 1; },
     {{5, 2}},
     16384,
     0},
    {"first_pixel_of_the_last_cell_differs",
     [](TMode7Data& d) { d.MapPicture.Row(127 * 8)[127 * 8] = 3; },
     {{127, 127}},
     16384,
     0},
    {"tile_holds_its_cell",
     [](TMode7Data& d) {
         const auto block = Stripes(10);
         std::copy(block.begin(), block.end(), Tile(d, 1));
         FillCell(d, 3, 4, block.data());
         d.Tilemap[4 * 128 + 3] = 1;
     },
     {},
     16383,
     1},
    {"tile_given_to_a_cell_it_does_not_hold",
     [](TMode7Data& d) {
         const auto block = Stripes(10);
         std::copy(block.begin(), block.end(), Tile(d, 1));
         d.Tilemap[4 * 128 + 3] = 1;
     },
     {{3, 4}},
     16383,
     1},
    {"cell_holds_its_tile_transposed",
     [](TMode7Data& d) {
         const auto block = Stripes(10);
         std::copy(block.begin(), block.end(), Tile(d, 1));
         std::array<std::uint8_t, 64> transposed{};
         for (int r = 0; r < 8; ++r)
             for (int c = 0; c < 8; ++c)
                 transposed[c * 8 + r] = block[r * 8 + c];
         FillCell(d, 3, 4, transposed.data());
         d.Tilemap[4 * 128 + 3] = 1;
     },
     {{3, 4}},
     16383,
     1},
    // What a full bank leaves behind: cells with content of their own given tile 0. They are
    // listed in scan order, row by row, whatever order they were made in.
    {"cells_given_tile_0_for_want_of_a_slot",
     [](TMode7Data& d) {
         FillCell(d, 0, 100, Stripes(1).data());
         FillCell(d, 2, 1, Stripes(2).data());
         FillCell(d, 10, 0, Stripes(3).data());
     },
     {{10, 0}, {2, 1}, {0, 100}},
     16384,
     0},
};

INSTANTIATE_TEST_SUITE_P(Maps, LostCells, ::testing::ValuesIn(UsageCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Whatever the tiles and the tilemap hold, the map drawn from them has nothing lost, and each tile
// is used as often as the tilemap names it. This is the state after any VRAM or tilemap load.
TEST(TileUsage, MapDrawnFromTheTilemapLosesNothing) {
    auto data = std::make_unique<TMode7Data>();
    std::mt19937 random(5);
    for (auto& byte : data->Tiles)
        byte = static_cast<std::uint8_t>(random() & 0xFF);
    std::array<std::int32_t, 256> counted{};
    for (auto& tile : data->Tilemap) {
        // Uneven use: low tile numbers come up far more often than high ones.
        tile = static_cast<std::uint8_t>((random() & 0xFF) * (random() & 0xFF) / 255);
        ++counted[tile];
    }
    data->RenderTilemap();
    const TTileUsage usage = AnalyzeTileUsage(*data);
    EXPECT_TRUE(usage.LostCells.empty());
    EXPECT_EQ(usage.Uses, counted);
}

TEST(TileUsage, ReductionOfAtMost256DistinctCellsLosesNothing) {
    std::mt19937 random(17);
    for (int distinct : {1, 2, 100, 255, 256}) {
        auto data = std::make_unique<TMode7Data>();
        DrawCellContents(data->MapPicture, [&](int, int) { return static_cast<int>(random() % distinct); });
        data->ReduceToTiles();
        const TTileUsage usage = AnalyzeTileUsage(*data);
        EXPECT_TRUE(usage.LostCells.empty()) << distinct << " contents";
        EXPECT_LE(data->TileCount, 256);
    }
}

// Lost are exactly the cells of contents 256 and up, each time they occur, and there are as many as
// the reduction counted beyond the bank.
TEST(TileUsage, ReductionOf300DistinctCellsLosesTheContentsPastTheBank) {
    auto data = std::make_unique<TMode7Data>();
    DrawCellContents(data->MapPicture, ThreeHundredContents);
    data->ReduceToTiles();
    std::vector<TCellPosition> expected;
    for (int row = 0; row < 128; ++row)
        for (int column = 0; column < 128; ++column)
            if (ThreeHundredContents(column, row) >= 256) expected.push_back({column, row});
    const TTileUsage usage = AnalyzeTileUsage(*data);
    EXPECT_EQ(usage.LostCells, expected);
    EXPECT_EQ(static_cast<std::int32_t>(usage.LostCells.size()), data->TileCount - 256);
}

TEST(TileUsage, RefusesAMapPictureOfAnotherSize) {
    auto data = std::make_unique<TMode7Data>();
    data->MapPicture.SetSize(1024, 1000);
    try {
        AnalyzeTileUsage(*data);
        FAIL() << "a short map picture was read";
    } catch (const TError& error) {
        EXPECT_EQ(error.Kind(), ErrorKind::Range);
    }
}

std::vector<std::int64_t> Integers(const TJsonValue& array) {
    std::vector<std::int64_t> values;
    for (const TJsonValue& item : array.Items) {
        EXPECT_EQ(item.Kind, TJsonValue::TKind::Integer);
        values.push_back(item.Integer);
    }
    return values;
}

TEST(TileUsageJson, ReadsBackWithKeysInOrderAndCellsAsColumnRowPairs) {
    TTileUsage usage;
    usage.LostCells = {{10, 0}, {2, 1}, {0, 127}};
    for (int t = 0; t < 256; ++t)
        usage.Uses[t] = t * 3;
    usage.Uses[0] = 16384;
    const TJsonValue json = TJsonReader::Parse(TileUsageJson(usage, 300));
    ASSERT_EQ(json.Kind, TJsonValue::TKind::Object);
    EXPECT_EQ(json.Keys(), (std::vector<std::string>{"tiles", "stored", "lost_cells", "tile_uses"}));
    EXPECT_EQ(json["tiles"].Integer, 300);
    EXPECT_EQ(json["stored"].Integer, 256);
    const TJsonValue& lost = json["lost_cells"];
    ASSERT_EQ(lost.Items.size(), 3u);
    EXPECT_EQ(Integers(lost.Items[0]), (std::vector<std::int64_t>{10, 0}));
    EXPECT_EQ(Integers(lost.Items[1]), (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(Integers(lost.Items[2]), (std::vector<std::int64_t>{0, 127}));
    const std::vector<std::int64_t> uses = Integers(json["tile_uses"]);
    ASSERT_EQ(uses.size(), 256u);
    EXPECT_EQ(uses[0], 16384);
    EXPECT_EQ(uses[1], 3);
    EXPECT_EQ(uses[255], 765);
}

TEST(TileUsageJson, StoredIsTheTileCountUpToTheBankSize) {
    struct TStored {
        std::int32_t Tiles, Stored;
    };
    for (const TStored s : {TStored{0, 0}, TStored{1, 1}, TStored{255, 255}, TStored{256, 256},
                            TStored{257, 256}, TStored{16384, 256}}) {
        const TJsonValue json = TJsonReader::Parse(TileUsageJson(TTileUsage{}, s.Tiles));
        EXPECT_EQ(json["tiles"].Integer, s.Tiles);
        EXPECT_EQ(json["stored"].Integer, s.Stored) << "tiles " << s.Tiles;
        EXPECT_TRUE(json["lost_cells"].Items.empty());
        EXPECT_EQ(json["lost_cells"].Kind, TJsonValue::TKind::Array);
    }
}

} // namespace
