#include "PaletteFit.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

struct TSearchCase {
    const char* Name;
    int Colours;
    int First;
    int Levels; // colours and points on this many levels a channel: few levels give many ties
};
void PrintTo(const TSearchCase& c, std::ostream* out) {
    *out << c.Name;
}

class ColourSearchTest : public testing::TestWithParam<TSearchCase> {};

// The sorted search answers as the plain scan does, ties to the lowest index included.
TEST_P(ColourSearchTest, AnswersAsTheScanDoes) {
    const TSearchCase c = GetParam();
    std::mt19937 random(c.Colours * 31 + c.First);
    const auto level = [&] {
        return float(random() % c.Levels) * (255.0f / float(std::max(1, c.Levels - 1)));
    };
    std::vector<TRgb> colours(c.Colours);
    for (TRgb& colour : colours)
        colour = {level(), level(), level()};
    const TColourSearch search(colours, c.First);
    for (int i = 0; i < 4000; ++i) {
        // Points on the levels (exact hits and ties) and between them.
        const TRgb point = i % 2 ? TRgb{level(), level(), level()}
                                 : TRgb{float(random() % 2560) / 10, float(random() % 2560) / 10,
                                        float(random() % 2560) / 10};
        ASSERT_EQ(search.Nearest(point), NearestColour(colours, point, c.First))
            << point[0] << "," << point[1] << "," << point[2];
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, ColourSearchTest,
                         testing::Values(TSearchCase{"one", 1, 0, 32}, TSearchCase{"two_reserved", 2, 1, 32},
                                         TSearchCase{"few_levels_many_ties", 64, 0, 3},
                                         TSearchCase{"full", 256, 0, 32},
                                         TSearchCase{"full_reserved", 256, 1, 32},
                                         TSearchCase{"full_coarse", 256, 1, 5}),
                         [](const testing::TestParamInfo<TSearchCase>& info) { return info.param.Name; });

// Colours chosen beside fixed ones go where the fixed ones leave points unserved, and none are
// added for points that the fixed colours already hold.
TEST(ChooseColoursBeside, FillsOnlyWhatTheFixedColoursMiss) {
    const std::vector<TRgb> fixed = {{0, 0, 0}, {255, 255, 255}};
    std::vector<TRgb> points = {{0, 0, 0}, {255, 255, 255}};
    std::vector<float> weights = {10, 10};
    EXPECT_TRUE(ChooseColoursBeside(points, weights, fixed, 4).empty());

    points.insert(points.end(), {{200, 0, 0}, {202, 0, 0}, {0, 0, 120}});
    weights.insert(weights.end(), {3, 1, 2});
    const std::vector<TRgb> added = ChooseColoursBeside(points, weights, fixed, 2);
    ASSERT_EQ(added.size(), 2u);
    // One colour for the two reds (their weighted mean), one for the blue.
    const TRgb red = {200.5f, 0, 0}, blue = {0, 0, 120};
    EXPECT_TRUE((added[0] == red && added[1] == blue) || (added[0] == blue && added[1] == red))
        << added[0][0] << "," << added[0][2] << " " << added[1][0] << "," << added[1][2];
}

} // namespace
