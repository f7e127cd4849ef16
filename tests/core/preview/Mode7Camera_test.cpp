#include "Error.h"
#include "Mode7Camera.h"
#include "Mode7Reference.h"
#include "UMode7Data.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

namespace {

using Mode7Screen::Height;
using Mode7Screen::Width;

// Where a pinhole camera above flat ground sees picture column x of row `row`, worked out in floating
// point from the camera alone: the ground at d rows below the horizon lies height * focal / d ahead.
struct TIdealPoint {
    double X, Y;
    double Scale; // plane pixels per picture column on this row
};

TIdealPoint IdealGroundPoint(const TMode7Camera& camera, double x, int row) {
    const double heading = camera.Angle * std::numbers::pi / 180.0;
    const double focal = 128.0 / std::tan(camera.FieldOfView * std::numbers::pi / 360.0);
    const double below = row + 0.5 - camera.Horizon;
    const double ahead = camera.Height * focal / below;
    const double across = (x - 128.0) * camera.Height / below;
    return {camera.X + ahead * std::sin(heading) + across * std::cos(heading),
            camera.Y - ahead * std::cos(heading) + across * std::sin(heading), camera.Height / below};
}

struct TCameraCase {
    const char* Name;
    TMode7Camera Camera;
};

void PrintTo(const TCameraCase& c, std::ostream* out) {
    *out << c.Name;
}

class CameraProjection : public ::testing::TestWithParam<TCameraCase> {};

// The registers, pushed through the console's arithmetic, land where the camera looks, within the
// hardware's rounding: A and C are whole 1/256 steps, which drifts by up to a quarter pixel at the
// picture's edges; the start point falls on the quarter-pixel grid of its truncated terms; and one
// step of B or D moves a line by (line + V - Y0) / 256 pixels, so the fit can miss by half of that.
TEST_P(CameraProjection, LinesLandWhereTheCameraLooks) {
    const TMode7Camera camera = GetParam().Camera;
    const TCameraLines lines = CameraLines(camera);
    EXPECT_EQ(lines.SaturatedLines, 0);
    for (int row = std::max(camera.Horizon, 0); row < Height; ++row) {
        const TMode7Registers& r = lines.Lines[row];
        ASSERT_TRUE(r.Shown) << "row " << row;
        const double factor = row + Mode7Screen::FirstLineCounter +
                              Mode7Reference::ClippedDifference(Mode7Reference::Register13(r.V) -
                                                                Mode7Reference::Register13(r.Y0));
        const double tolerance = 0.25 + 0.25 + std::abs(factor) / 512.0;
        for (int x : {0, 1, 64, 127, 128, 200, 255}) {
            const TIdealPoint ideal = IdealGroundPoint(camera, x, row);
            const Mode7Reference::TPlanePoint got = Mode7Reference::PlanePosition(r, x, row);
            ASSERT_NEAR(got.X / 256.0, ideal.X, tolerance) << "row " << row << " column " << x;
            ASSERT_NEAR(got.Y / 256.0, ideal.Y, tolerance) << "row " << row << " column " << x;
        }
    }
}

TMode7Camera MakeCamera(double x, double y, double height, double angle, int horizon, double fov) {
    return {.X = x, .Y = y, .Height = height, .Angle = angle, .Horizon = horizon, .FieldOfView = fov};
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, CameraProjection,
    ::testing::Values(TCameraCase{"default", TMode7Camera{}},
                      TCameraCase{"north", MakeCamera(512, 900, 24, 0, 60, 60)},
                      TCameraCase{"east", MakeCamera(100, 512, 24, 90, 60, 60)},
                      TCameraCase{"south_west", MakeCamera(700.25, 300.75, 40, 225, 40, 75)},
                      TCameraCase{"odd_heading", MakeCamera(333.3, 777.7, 16, 17.5, 100, 50)},
                      TCameraCase{"negative_heading", MakeCamera(512, 512, 30, -100, 80, 90)},
                      TCameraCase{"narrow_view", MakeCamera(512, 1000, 10, 3, 30, 20)},
                      TCameraCase{"wide_view", MakeCamera(512, 512, 8, 180, 20, 120)},
                      TCameraCase{"horizon_above_picture", MakeCamera(512, 512, 50, 45, -40, 60)},
                      TCameraCase{"off_the_plane", MakeCamera(-300, 1500, 32, 300, 64, 60)},
                      TCameraCase{"far_off_the_plane", MakeCamera(-3000, 3500, 32, 10, 64, 60)},
                      TCameraCase{"low_horizon", MakeCamera(512, 512, 32, 0, 223, 60)}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CameraLines, OnlyTheMatrixChangesFromLineToLine) {
    const TCameraLines lines = CameraLines(MakeCamera(640.4, 210.6, 30, 123, 50, 70));
    const TMode7Registers& first = lines.Lines[0];
    EXPECT_EQ(first.X0, 640);
    EXPECT_EQ(first.Y0, 211);
    for (const TMode7Registers& r : lines.Lines) {
        EXPECT_EQ(r.H, first.H);
        EXPECT_EQ(r.V, first.V);
        EXPECT_EQ(r.X0, first.X0);
        EXPECT_EQ(r.Y0, first.Y0);
    }
}

TEST(CameraLines, LinesAboveTheHorizonAreHiddenWithAZeroMatrix) {
    const TCameraLines lines = CameraLines(MakeCamera(512, 512, 30, 10, 70, 60));
    for (int row = 0; row < Height; ++row) {
        const TMode7Registers& r = lines.Lines[row];
        EXPECT_EQ(r.Shown, row >= 70) << "row " << row;
        if (row < 70) {
            EXPECT_TRUE(r.A == 0 && r.B == 0 && r.C == 0 && r.D == 0) << "row " << row;
        }
    }
    const TCameraLines none = CameraLines(MakeCamera(512, 512, 30, 10, Height, 60));
    for (const TMode7Registers& r : none.Lines)
        EXPECT_FALSE(r.Shown);
}

// A matrix value that does not fit 16 bits is held at the nearest end, never wrapped into a value of
// the other sign, and the line is counted.
TEST(CameraLines, OutOfRangeMatrixValuesSaturateAndAreCounted) {
    // One picture column just below the horizon spans height / 0.5 = 400 plane pixels: A = 102,400.
    const TCameraLines high = CameraLines(MakeCamera(512, 512, 200, 0, 100, 60));
    EXPECT_GT(high.SaturatedLines, 0);
    EXPECT_EQ(high.Lines[100].A, 32767);
    EXPECT_EQ(high.Lines[100].C, 0);
    // Facing left, the step runs towards minus X: held at -32768.
    const TCameraLines left = CameraLines(MakeCamera(512, 512, 200, 180, 100, 60));
    EXPECT_EQ(left.Lines[100].A, -32768);
    // Lines far enough below the horizon fit again.
    EXPECT_LT(high.SaturatedLines, Height - 100);
    EXPECT_LT(std::abs(high.Lines[Height - 1].A), 32767);
}

TEST(CameraLines, RefusesACameraThatCannotLook) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const TMode7Camera& camera :
         {MakeCamera(512, 512, 0, 0, 50, 60), MakeCamera(512, 512, -4, 0, 50, 60),
          MakeCamera(512, 512, nan, 0, 50, 60), MakeCamera(512, 512, inf, 0, 50, 60),
          MakeCamera(512, 512, 30, 0, 50, 0), MakeCamera(512, 512, 30, 0, 50, 180),
          MakeCamera(512, 512, 30, 0, 50, nan), MakeCamera(inf, 512, 30, 0, 50, 60),
          MakeCamera(512, nan, 30, 0, 50, 60), MakeCamera(512, 512, 30, inf, 50, 60)}) {
        try {
            CameraLines(camera);
            ADD_FAILURE() << "accepted height " << camera.Height << " fov " << camera.FieldOfView << " at "
                          << camera.X << "," << camera.Y << " angle " << camera.Angle;
        } catch (const TError& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::Range);
        }
    }
}

// The frame that the window and the converter share: the sky is the backdrop, the ground shows the
// plane pixel under each ground point.
TEST(RenderCameraFrame, SkyIsBackdropAndGroundShowsThePlane) {
    auto data = std::make_unique<TMode7Data>();
    // Each tile is one colour, 1 + its number; each cell's tile follows its position, so the colour
    // tells which cell a pixel came from.
    for (int t = 0; t < 256; ++t)
        std::fill_n(data->Tiles.begin() + t * 64, 64, static_cast<std::uint8_t>(t == 255 ? 1 : t + 1));
    for (int cell = 0; cell < TMode7Data::CellCount; ++cell)
        data->Tilemap[cell] = static_cast<std::uint8_t>((cell / 128 * 7 + cell % 128) % 255);
    const TMode7Camera camera = MakeCamera(500, 800, 20, 30, 90, 60);
    TIndexedPicture frame;
    const TCameraLines lines = RenderCameraFrame(*data, camera, TScreenOver::Transparent, frame);
    EXPECT_EQ(lines.SaturatedLines, 0);
    EXPECT_EQ(lines.Lines, CameraLines(camera).Lines);
    ASSERT_EQ(frame.Width(), Width);
    ASSERT_EQ(frame.Height(), Height);
    EXPECT_EQ(frame.ColorTable, data->Palette);
    int ground = 0;
    for (int row = 0; row < Height; ++row) {
        for (int x = 0; x < Width; ++x) {
            const std::uint8_t expected =
                Mode7Reference::ScreenPixel(*data, lines.Lines[row], TScreenOver::Transparent, x, row);
            ASSERT_EQ(frame.Row(row)[x], expected) << "at " << x << "," << row;
            if (row < 90) {
                ASSERT_EQ(frame.Row(row)[x], 0) << "sky at " << x << "," << row;
            }
            ground += expected != 0;
        }
    }
    EXPECT_GT(ground, Width * (Height - 90) / 2);
}

} // namespace
