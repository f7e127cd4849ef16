#include "TileReduction.h"
#include "UMode7Data.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Cells = TMode7Data::CellCount;
using TTile = std::array<std::uint8_t, TMode7Data::TileBytes>;

enum class TContent {
    Random,   // noise: unequal tiles differ early
    LastByte, // alike but for the last two bytes: unequal tiles differ only at the end
    Sparse,   // mostly zero, one byte set: many tiles hash from nearly the same words
};

TTile Content(TContent kind, int id) {
    TTile tile{};
    switch (kind) {
    case TContent::Random: {
        std::mt19937 random(static_cast<unsigned>(id) * 2654435761u + 1);
        for (std::uint8_t& b : tile)
            b = static_cast<std::uint8_t>(random());
        break;
    }
    case TContent::LastByte:
        tile.fill(0x42);
        tile[62] = static_cast<std::uint8_t>(id >> 8);
        tile[63] = static_cast<std::uint8_t>(id);
        break;
    case TContent::Sparse:
        tile[id % 64] = static_cast<std::uint8_t>(1 + id / 64);
        break;
    }
    return tile;
}

// Draws the map so that cell i (in scan order) shows content ids[i].
void DrawCells(TMode7Data& data, const std::vector<int>& ids, TContent kind) {
    for (int i = 0; i < Cells; ++i) {
        const TTile tile = Content(kind, ids[i]);
        const int cellX = i % TMode7Data::MapCells;
        const int cellY = i / TMode7Data::MapCells;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                data.MapPicture.Row(cellY * 8 + r)[cellX * 8 + c] = tile[r * 8 + c];
    }
}

TTile TileAt(const TMode7Data& data, int slot) {
    TTile tile{};
    std::copy_n(data.Tiles.begin() + slot * 64, 64, tile.begin());
    return tile;
}

struct TMapCase {
    const char* Name;
    int Distinct;  // contents to choose from
    int RunLength; // cells in a row that share a content; 0: each cell drawn at random
    TContent Kind;
};

void PrintTo(const TMapCase& c, std::ostream* out) {
    *out << c.Name;
}

class ReduceToTilesAgainstLinearScan : public testing::TestWithParam<TMapCase> {};

TEST_P(ReduceToTilesAgainstLinearScan, GivesTheSameTilesTilemapAndCount) {
    const TMapCase c = GetParam();
    std::mt19937 random(1234);
    std::vector<int> ids(Cells);
    for (int i = 0; i < Cells; ++i) {
        if (c.RunLength > 0)
            ids[i] = (i / c.RunLength) % c.Distinct;
        else
            ids[i] = static_cast<int>(random() % static_cast<unsigned>(c.Distinct));
    }
    auto fast = std::make_unique<TMode7Data>();
    DrawCells(*fast, ids, c.Kind);
    fast->Tiles.fill(0xA5); // leftovers of an earlier import must not survive
    fast->Tilemap.fill(0xA5);
    auto reference = std::make_unique<TMode7Data>(*fast);

    fast->ReduceToTiles();
    ReduceToTilesByLinearScan(*reference);
    EXPECT_EQ(fast->TileCount, reference->TileCount);
    EXPECT_EQ(fast->Tilemap, reference->Tilemap);
    EXPECT_EQ(fast->Tiles, reference->Tiles);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, ReduceToTilesAgainstLinearScan,
    testing::Values(
        TMapCase{"OneContent", 1, 0, TContent::Random}, TMapCase{"Two", 2, 0, TContent::LastByte},
        TMapCase{"Just255", 255, 0, TContent::Random}, TMapCase{"Just256", 256, 0, TContent::LastByte},
        TMapCase{"Just257", 257, 0, TContent::Random}, TMapCase{"Over300", 300, 0, TContent::LastByte},
        TMapCase{"Many", 5000, 0, TContent::Sparse}, TMapCase{"ManyAlike", 5000, 0, TContent::LastByte},
        TMapCase{"RunsOver256", 400, 3, TContent::Random}, TMapCase{"RunsSparse", 600, 5, TContent::Sparse},
        TMapCase{"AllDistinct", Cells, 1, TContent::Random},
        TMapCase{"AllDistinctAlike", Cells, 1, TContent::LastByte}),
    [](const testing::TestParamInfo<TMapCase>& info) { return std::string(info.param.Name); });

TEST(ReduceToTiles, TilesAreNumberedInOrderOfFirstOccurrence) {
    auto data = std::make_unique<TMode7Data>();
    std::vector<int> ids(Cells, 2);
    ids[0] = 7;
    ids[1] = 2;
    ids[2] = 7;
    ids[3] = 4;
    DrawCells(*data, ids, TContent::Random);
    data->ReduceToTiles();

    EXPECT_EQ(data->TileCount, 3);
    EXPECT_EQ(TileAt(*data, 0), Content(TContent::Random, 7));
    EXPECT_EQ(TileAt(*data, 1), Content(TContent::Random, 2));
    EXPECT_EQ(TileAt(*data, 2), Content(TContent::Random, 4));
    EXPECT_EQ((std::vector<int>{data->Tilemap[0], data->Tilemap[1], data->Tilemap[2], data->Tilemap[3]}),
              (std::vector<int>{0, 1, 0, 2}));
    EXPECT_TRUE(
        std::all_of(data->Tilemap.begin() + 4, data->Tilemap.end(), [](std::uint8_t t) { return t == 1; }));
}

TEST(ReduceToTiles, UnusedSlotsAreZeroEvenAfterEarlierContent) {
    auto data = std::make_unique<TMode7Data>();
    data->Tiles.fill(0xFF);
    std::vector<int> ids(Cells);
    for (int i = 0; i < Cells; ++i)
        ids[i] = i % 3;
    DrawCells(*data, ids, TContent::Random);
    data->ReduceToTiles();
    EXPECT_EQ(data->TileCount, 3);
    EXPECT_TRUE(
        std::all_of(data->Tiles.begin() + 3 * 64, data->Tiles.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(ReduceToTiles, MapOfIndexZeroIsOneZeroTile) {
    auto data = std::make_unique<TMode7Data>();
    data->Tiles.fill(9);
    data->Tilemap.fill(9);
    data->ReduceToTiles();
    EXPECT_EQ(data->TileCount, 1);
    EXPECT_TRUE(std::all_of(data->Tiles.begin(), data->Tiles.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(
        std::all_of(data->Tilemap.begin(), data->Tilemap.end(), [](std::uint8_t t) { return t == 0; }));
}

TEST(ReduceToTiles, ContentsPastAFullBankGetTileZeroAndCountEachTime) {
    auto data = std::make_unique<TMode7Data>();
    std::vector<int> ids(Cells);
    int pastTheBank = 0;
    for (int i = 0; i < Cells; ++i) {
        ids[i] = i % 300;
        pastTheBank += ids[i] >= 256;
    }
    DrawCells(*data, ids, TContent::LastByte);
    data->ReduceToTiles();

    EXPECT_EQ(data->TileCount, 256 + pastTheBank);
    for (int t = 0; t < 256; ++t)
        ASSERT_EQ(TileAt(*data, t), Content(TContent::LastByte, t)) << "tile " << t;
    for (int i = 0; i < Cells; ++i)
        ASSERT_EQ(data->Tilemap[i], ids[i] < 256 ? ids[i] : 0) << "cell " << i;
}

TEST(ReduceToTiles, RepeatedUnstoredCellIsAMissEveryTime) {
    // After the bank is full, an unknown cell gets tile 0; the same unknown cell right after it
    // must be counted again, not taken for the tile its neighbour was given.
    auto data = std::make_unique<TMode7Data>();
    std::vector<int> ids(Cells, 0);
    for (int i = 0; i < 256; ++i)
        ids[i] = i;
    ids[256] = 999;
    ids[257] = 999;
    ids[258] = 0;
    ids[259] = 999;
    DrawCells(*data, ids, TContent::Sparse);
    data->ReduceToTiles();
    EXPECT_EQ(data->TileCount, 259);
    EXPECT_TRUE(
        std::all_of(data->Tilemap.begin() + 256, data->Tilemap.end(), [](std::uint8_t t) { return t == 0; }));
}

TEST(ReduceToTiles, EveryCellDistinct) {
    auto data = std::make_unique<TMode7Data>();
    std::vector<int> ids(Cells);
    for (int i = 0; i < Cells; ++i)
        ids[i] = i;
    DrawCells(*data, ids, TContent::Random);
    data->ReduceToTiles();

    EXPECT_EQ(data->TileCount, Cells);
    // The first 256 cells are rows 0 and 1 of the map.
    for (int t = 0; t < 256; ++t) {
        ASSERT_EQ(TileAt(*data, t), Content(TContent::Random, t)) << "tile " << t;
        ASSERT_EQ(data->Tilemap[t], t);
    }
    EXPECT_TRUE(
        std::all_of(data->Tilemap.begin() + 256, data->Tilemap.end(), [](std::uint8_t t) { return t == 0; }));
}

} // namespace
