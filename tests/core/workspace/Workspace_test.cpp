#include "UMode7Data.h"
#include "Workspace.h"

#include <gtest/gtest.h>
#include <numeric>

namespace {

struct TPaletteCase {
    int Entry;
    int Red, Green, Blue;
};

TEST(DefaultPalette, EntriesRunFromBlueToRedWithGreenAcross) {
    const TPaletteCase cases[] = {
        {0, 0, 0, 240},   {1, 0, 16, 240},  {15, 0, 240, 240},
        {16, 16, 0, 224}, {240, 240, 0, 0}, {255, 240, 240, 0},
    };
    const TPalette palette = TMode7Data::DefaultPalette();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry);
        EXPECT_EQ(palette[c.Entry].Red, c.Red);
        EXPECT_EQ(palette[c.Entry].Green, c.Green);
        EXPECT_EQ(palette[c.Entry].Blue, c.Blue);
        EXPECT_EQ(palette[c.Entry].Reserved, 0);
    }
}

TEST(DefaultPalette, HasNoBlackNoWhiteAndNoEntryTwice) {
    const TPalette palette = TMode7Data::DefaultPalette();
    for (int a = 0; a < 256; ++a) {
        const TColorEntry& e = palette[a];
        EXPECT_FALSE(e.Red == 0 && e.Green == 0 && e.Blue == 0) << a;
        EXPECT_FALSE(e.Red == 255 && e.Green == 255 && e.Blue == 255) << a;
        for (int b = a + 1; b < 256; ++b)
            EXPECT_NE(e, palette[b]) << a << " and " << b;
    }
}

TEST(Workspace, StartsWithDefaultPaletteZeroDataAndAnIndexZeroMap) {
    TMode7Data data;
    EXPECT_EQ(data.Palette, TMode7Data::DefaultPalette());
    EXPECT_EQ(data.TileCount, 0);
    for (std::uint8_t b : data.Tilemap)
        ASSERT_EQ(b, 0);
    for (std::uint8_t b : data.Tiles)
        ASSERT_EQ(b, 0);
    ASSERT_EQ(data.MapPicture.Width(), 1024);
    ASSERT_EQ(data.MapPicture.Height(), 1024);
    EXPECT_EQ(data.MapPicture.ColorTable, data.Palette);
    for (std::size_t i = 0; i < data.MapPicture.ByteCount(); ++i)
        ASSERT_EQ(data.MapPicture.Data()[i], 0) << i;
}

TEST(RenderTilemap, FreshWorkspaceRedrawsTheInitialMap) {
    TMode7Data fresh;
    TMode7Data rendered;
    rendered.MapPicture.Data()[12345] = 9; // must be overwritten
    rendered.RenderTilemap();
    EXPECT_TRUE(SameWorkspace(rendered, fresh));
}

TEST(RenderTilemap, DrawsEveryCellFromItsTile) {
    TMode7Data data;
    std::iota(data.Tiles.begin() + 5 * 64, data.Tiles.begin() + 6 * 64, std::uint8_t{0});
    data.Tilemap.fill(5);
    data.RenderTilemap();
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            ASSERT_EQ(data.MapPicture.Row(y)[x], (y % 8) * 8 + x % 8) << x << "," << y;
}

TEST(RenderTilemap, PlacesEachCellAtItsRowAndColumn) {
    // Distinct tiles in the corners and an asymmetric cell catch swapped or mirrored axes.
    TMode7Data data;
    for (int t = 1; t < 5; ++t)
        std::fill_n(data.Tiles.begin() + t * 64, 64, static_cast<std::uint8_t>(t * 10));
    data.Tiles[4 * 64 + 1] = 99; // row 0, column 1 of tile 4
    data.Tilemap[0] = 1;
    data.Tilemap[127] = 2;
    data.Tilemap[127 * 128] = 3;
    data.Tilemap[127 * 128 + 127] = 4;
    data.Tilemap[2 * 128 + 3] = 4; // cell row 2, column 3
    const TPalette tableBefore = data.MapPicture.ColorTable;
    data.Palette[0].Red = 1; // the colour table must not follow the palette here
    data.RenderTilemap();

    const auto& map = data.MapPicture;
    EXPECT_EQ(map.Row(0)[0], 10);
    EXPECT_EQ(map.Row(7)[1023], 20);
    EXPECT_EQ(map.Row(1023)[7], 30);
    EXPECT_EQ(map.Row(1023)[1023], 40);
    EXPECT_EQ(map.Row(16)[24], 40);
    EXPECT_EQ(map.Row(16)[25], 99);
    EXPECT_EQ(map.Row(17)[24], 40);
    EXPECT_EQ(map.Row(16)[23], 0);
    EXPECT_EQ(map.ColorTable, tableBefore);
}

TEST(ApplyPalette, ChangesTheColourTableAndKeepsEveryPixel) {
    TMode7Data data;
    FillDistinct(data);
    const TIndexedPicture before = data.MapPicture;
    data.ApplyPalette(data.MapPicture);
    EXPECT_EQ(data.MapPicture.ColorTable, data.Palette);
    ASSERT_EQ(data.MapPicture.ByteCount(), before.ByteCount());
    for (std::size_t i = 0; i < before.ByteCount(); ++i)
        ASSERT_EQ(data.MapPicture.Data()[i], before.Data()[i]);
}

TEST(PrepareBitmap, LeavesOnlyIndexZeroAndTheCurrentPalette) {
    TMode7Data data;
    FillDistinct(data);
    for (int n : {8, 16, 32, 1024}) {
        TIndexedPicture picture = data.MapPicture;
        data.PrepareBitmap(picture, n);
        ASSERT_EQ(picture.Width(), n);
        ASSERT_EQ(picture.Height(), n);
        ASSERT_EQ(picture.ByteCount(), static_cast<std::size_t>(n) * n);
        EXPECT_EQ(picture.ColorTable, data.Palette);
        for (std::size_t i = 0; i < picture.ByteCount(); ++i)
            ASSERT_EQ(picture.Data()[i], 0) << n;
    }
}

TEST(TilesEqual, ComparesAllSixtyFourBytes) {
    std::uint8_t a[64];
    std::iota(std::begin(a), std::end(a), std::uint8_t{1});
    EXPECT_TRUE(TMode7Data::TilesEqual(a, a));
    for (int i : {0, 7, 8, 63}) {
        std::uint8_t b[64];
        std::copy(std::begin(a), std::end(a), b);
        EXPECT_TRUE(TMode7Data::TilesEqual(a, b));
        b[i] ^= 0x80;
        EXPECT_FALSE(TMode7Data::TilesEqual(a, b)) << "byte " << i;
        EXPECT_FALSE(TMode7Data::TilesEqual(b, a)) << "byte " << i;
    }
}

} // namespace
