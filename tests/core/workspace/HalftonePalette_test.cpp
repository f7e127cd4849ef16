/*
 * Tests a fixed colour table and the search that finds the entry nearest to a given colour. The
 * first test shows that no colour stands twice, so an exact match has one index. The second runs
 * the search over the table itself to show that the wanted colours are present, and the last pins
 * the distance and tie rules on a small table of its own.
 */
#include "BmpBuilder.h"
#include "HalftonePalette.h"

#include <gtest/gtest.h>
#include <set>
#include <tuple>
#include <vector>

namespace {

TEST(HalftonePalette, HoldsEveryColourOnce) {
    std::set<std::tuple<int, int, int>> seen;
    for (const TColorEntry& colour : HalftonePalette()) {
        EXPECT_EQ(colour.Reserved, 0);
        // insert() gives false in second when the three channels are already in the set. Reserved
        // is left out of the key, so a differing reserved byte could not hide a repeat.
        EXPECT_TRUE(seen.insert({colour.Red, colour.Green, colour.Blue}).second)
            << int{colour.Red} << "," << int{colour.Green} << "," << int{colour.Blue} << " twice";
    }
}

TEST(HalftonePalette, HoldsBlackWhiteAndBothVgaSets) {
    const std::vector<TColorEntry> wanted = {
        BmpColor(0, 0, 0),       BmpColor(255, 255, 255), BmpColor(128, 0, 0),     BmpColor(0, 128, 0),
        BmpColor(128, 128, 0),   BmpColor(0, 0, 128),     BmpColor(128, 0, 128),   BmpColor(0, 128, 128),
        BmpColor(192, 192, 192), BmpColor(128, 128, 128), BmpColor(255, 0, 0),     BmpColor(0, 255, 0),
        BmpColor(255, 255, 0),   BmpColor(0, 0, 255),     BmpColor(255, 0, 255),   BmpColor(0, 255, 255),
        BmpColor(0, 0, 170),     BmpColor(0, 170, 0),     BmpColor(0, 170, 170),   BmpColor(170, 0, 0),
        BmpColor(170, 0, 170),   BmpColor(170, 85, 0),    BmpColor(170, 170, 170), BmpColor(85, 85, 85),
        BmpColor(85, 85, 255),   BmpColor(85, 255, 85),   BmpColor(85, 255, 255),  BmpColor(255, 85, 85),
        BmpColor(255, 85, 255),  BmpColor(255, 255, 85),
    };
    for (const TColorEntry& colour : wanted) {
        // A colour that is present is 0 away from itself and must win, so another entry coming
        // back proves that it is missing.
        const std::uint8_t index = NearestColorIndex(HalftonePalette(), colour);
        EXPECT_EQ(HalftonePalette()[index], colour)
            << int{colour.Red} << "," << int{colour.Green} << "," << int{colour.Blue} << " missing";
    }
}

TEST(NearestColorIndex, SmallestSquaredDistanceThenLowestIndex) {
    const std::vector<TColorEntry> table = {
        BmpColor(100, 100, 100), BmpColor(10, 0, 0), BmpColor(0, 10, 0),
        BmpColor(0, 0, 11),      BmpColor(0, 0, 0),
    };
    struct TCase {
        TColorEntry Colour;
        std::uint8_t Expected;
    };
    // (5, 5, 0) is 25 + 25 = 50 from entry 1, from entry 2 and also from black at entry 4; index 1
    // wins as the lowest.
    const TCase cases[] = {
        {BmpColor(0, 0, 0), 4},       // exact
        {BmpColor(5, 5, 0), 1},       // as near to 1 as to 2: the lower index
        {BmpColor(0, 0, 9), 3},       // 4 away from 3, 81 from black
        {BmpColor(60, 60, 60), 0},    // 4800 from entry 0, 10800 from black
        {BmpColor(1, 1, 1), 4},       // the three channels weigh alike
        {TColorEntry{0, 0, 0, 99}, 4} // the reserved byte is no colour
    };
    for (const TCase& c : cases)
        EXPECT_EQ(NearestColorIndex(table, c.Colour), c.Expected)
            << int{c.Colour.Red} << "," << int{c.Colour.Green} << "," << int{c.Colour.Blue};
}

} // namespace
