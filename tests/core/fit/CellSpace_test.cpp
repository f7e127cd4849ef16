#include "CellSpace.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

constexpr int Dim = TCellSpace::Dim;

// Whole-number coordinates keep every float sum exact, so the brute force is the true answer.
std::vector<float> RandomCentres(int count, std::mt19937& random, int spread) {
    std::vector<float> centres(std::size_t(count) * Dim);
    for (float& v : centres)
        v = static_cast<float>(static_cast<int>(random() % (2 * spread + 1)) - spread);
    return centres;
}

int BruteNearest(const float* x, const std::vector<float>& centres, int count, double& distance) {
    int best = 0;
    distance = INFINITY;
    for (int j = 0; j < count; ++j) {
        double sum = 0;
        for (int d = 0; d < Dim; ++d)
            sum +=
                double(x[d] - centres[std::size_t(j) * Dim + d]) * (x[d] - centres[std::size_t(j) * Dim + d]);
        if (sum < distance) distance = sum, best = j;
    }
    return best;
}

struct TNearestCase {
    const char* Name;
    int Count;  // centres
    int Spread; // coordinates in -Spread..Spread: small spreads make many near ties
    // The first coordinate times this: far apart on it, most centres are ruled out by it alone.
    int FirstApart = 1;
};

class NearestCentreTest : public testing::TestWithParam<TNearestCase> {};

TEST_P(NearestCentreTest, FindsTheLowestOfTheNearestWhateverTheHint) {
    const TNearestCase& c = GetParam();
    std::mt19937 random(c.Count * 31 + c.Spread);
    std::vector<float> centres = RandomCentres(c.Count, random, c.Spread);
    for (int j = 0; j < c.Count; ++j)
        centres[std::size_t(j) * Dim] *= static_cast<float>(c.FirstApart);
    // A centre twice, so that a tie must go to the lower index.
    if (c.Count >= 3)
        std::copy_n(&centres[std::size_t(1) * Dim], Dim, &centres[std::size_t(c.Count - 1) * Dim]);
    const TCentreTable table(centres.data(), c.Count);
    std::vector<float> points = RandomCentres(40, random, c.Spread);
    for (int i = 0; i < 40; ++i)
        points[std::size_t(i) * Dim] *= static_cast<float>(c.FirstApart);
    // Points on a centre, and on the doubled one.
    std::copy_n(&centres[0], Dim, &points[0]);
    std::copy_n(&centres[std::size_t(c.Count - 1) * Dim], Dim, &points[Dim]);
    for (int i = 0; i < 40; ++i) {
        const float* x = &points[std::size_t(i) * Dim];
        double expected = 0;
        const int nearest = BruteNearest(x, centres, c.Count, expected);
        for (int hint : {-1, 0, c.Count - 1, nearest, c.Count + 5}) {
            float distance = -1;
            EXPECT_EQ(NearestCentre(x, table, hint, distance), nearest) << "point " << i << ", hint " << hint;
            EXPECT_EQ(double(distance), expected) << "point " << i << ", hint " << hint;
        }
    }
}

// The nearest centre differs from the point in the first coordinate only, by nearly the whole
// distance to the hinted one; centres between them in that coordinate are far in the others.
TEST(NearestCentre, FindsACentreApartOnlyInTheFirstCoordinate) {
    constexpr int Fillers = 64;
    std::vector<float> centres(std::size_t(Fillers + 2) * Dim, 0.0f);
    // Centre 0, the hint: first coordinate 0, all others 10 (distance^2 19100 from the origin).
    for (int d = 1; d < Dim; ++d)
        centres[d] = 10;
    // Fillers with first coordinates 40..103, every other coordinate 100.
    for (int j = 1; j <= Fillers; ++j) {
        centres[std::size_t(j) * Dim] = static_cast<float>(39 + j);
        for (int d = 1; d < Dim; ++d)
            centres[std::size_t(j) * Dim + d] = 100;
    }
    // The nearest: first coordinate 130 and nothing else (distance^2 16900).
    centres[std::size_t(Fillers + 1) * Dim] = 130;
    const TCentreTable table(centres.data(), Fillers + 2);
    const std::vector<float> origin(Dim, 0.0f);
    for (int hint : {0, -1, 5}) {
        float distance = -1;
        EXPECT_EQ(NearestCentre(origin.data(), table, hint, distance), Fillers + 1) << hint;
        EXPECT_EQ(distance, 16900.0f) << hint;
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, NearestCentreTest,
                         testing::Values(TNearestCase{"one", 1, 20}, TNearestCase{"seven", 7, 3},
                                         TNearestCase{"eight", 8, 1}, TNearestCase{"hundred", 100, 2},
                                         TNearestCase{"full_near_ties", 256, 1},
                                         TNearestCase{"full_wide", 256, 40},
                                         TNearestCase{"apart_on_the_first", 256, 3, 40},
                                         TNearestCase{"some_apart_on_the_first", 37, 2, 7}),
                         [](const testing::TestParamInfo<TNearestCase>& info) { return info.param.Name; });

} // namespace
