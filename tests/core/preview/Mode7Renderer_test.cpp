#include "Mode7Reference.h"
#include "Mode7Renderer.h"
#include "RandomWorkspace.h"
#include "UMode7Data.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>

namespace {

using Mode7Reference::ScreenPixel;
using Mode7Screen::Height;
using Mode7Screen::Width;

TMode7Lines SameOnEveryLine(const TMode7Registers& r) {
    TMode7Lines lines;
    lines.fill(r);
    return lines;
}

std::uint8_t MapPixel(const TMode7Data& data, int x, int y) {
    return data.MapPicture.Row(y)[x];
}

const char* OverName(TScreenOver over) {
    switch (over) {
    case TScreenOver::Wrap:
        return "wrap";
    case TScreenOver::Transparent:
        return "transparent";
    case TScreenOver::Tile0:
        return "tile0";
    }
    return "?";
}

class Mode7RendererTest : public ::testing::Test {
  protected:
    void SetUp() override { Data = RandomWorkspace(7); }

    TIndexedPicture Render(const TMode7Lines& lines, TScreenOver over) {
        TIndexedPicture frame;
        RenderMode7(*Data, lines, over, frame);
        return frame;
    }

    std::unique_ptr<TMode7Data> Data;
};

// With the identity matrix the picture is a crop of the map. The top row is map row V + 1, because
// the console feeds the transform its line counter, which starts at 1 on the first visible line.
struct TCrop {
    std::int16_t H, V;
    int Left, Top; // map pixel shown at picture column 0 of row 0
};

void PrintTo(const TCrop& c, std::ostream* out) {
    *out << "H=" << c.H << " V=" << c.V;
}

class IdentityCrop : public Mode7RendererTest, public ::testing::WithParamInterface<TCrop> {};

TEST_P(IdentityCrop, EqualsTheMapCrop) {
    const TCrop crop = GetParam();
    TMode7Registers r;
    r.H = crop.H;
    r.V = crop.V;
    const TIndexedPicture frame = Render(SameOnEveryLine(r), TScreenOver::Wrap);
    ASSERT_EQ(frame.Width(), Width);
    ASSERT_EQ(frame.Height(), Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            ASSERT_EQ(frame.Row(y)[x], MapPixel(*Data, (crop.Left + x) % 1024, (crop.Top + y) % 1024))
                << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Scrolls, IdentityCrop,
                         ::testing::Values(TCrop{0, 0, 0, 1}, TCrop{17, 300, 17, 301},
                                           TCrop{800, 900, 800, 901},  // runs over the right and bottom edges
                                           TCrop{-5, -9, 1019, 1016},  // negative scroll
                                           TCrop{1023, 1023, 1023, 0}, // largest in-plane scroll
                                           TCrop{1030, 2050, 6, 3},    // beyond the plane: wraps by 1024
                                           TCrop{0x1000, 0, 0, 1},     // bit 12 is the sign: -4096
                                           TCrop{0x2000 + 21, 0, 21, 1}, // bits above bit 12 are not kept
                                           TCrop{-0x2000 + 21, 33, 21, 34}));

// Turning the matrix by 90 degrees turns the crop: columns of the picture run down the map,
// rows of the picture run leftwards.
TEST_F(Mode7RendererTest, QuarterTurnShowsTheTurnedCrop) {
    TMode7Registers r;
    r.A = 0;
    r.B = -256;
    r.C = 256;
    r.D = 0;
    r.X0 = 512;
    r.Y0 = 512;
    r.H = 400; // H - X0 = -112: the first column is plane row 512 - 112
    r.V = 300; // V - Y0 = -212: line counter 1 is plane column 512 + 212 - 1
    const TIndexedPicture frame = Render(SameOnEveryLine(r), TScreenOver::Transparent);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            ASSERT_EQ(frame.Row(y)[x], MapPixel(*Data, 723 - y, 400 + x)) << "at " << x << "," << y;
}

// At the plane's edges the three screen-over modes part ways: the plane repeats, the backdrop shows,
// or tile 0 repeats.
struct TEdge {
    const char* Name;
    std::int16_t H, V;
};

void PrintTo(const TEdge& e, std::ostream* out) {
    *out << e.Name;
}

class PlaneEdge : public Mode7RendererTest,
                  public ::testing::WithParamInterface<std::tuple<TEdge, TScreenOver>> {};

TEST_P(PlaneEdge, OutsideFollowsTheScreenOverMode) {
    const auto [edge, over] = GetParam();
    TMode7Registers r;
    r.H = edge.H;
    r.V = edge.V;
    const TIndexedPicture frame = Render(SameOnEveryLine(r), over);
    int inside = 0, outside = 0;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const int planeX = edge.H + x, planeY = edge.V + y + 1;
            const bool onPlane = planeX >= 0 && planeX < 1024 && planeY >= 0 && planeY < 1024;
            std::uint8_t expected;
            if (onPlane || over == TScreenOver::Wrap)
                expected = MapPixel(*Data, (planeX + 1024) % 1024, (planeY + 1024) % 1024);
            else if (over == TScreenOver::Transparent)
                expected = 0;
            else
                expected = Data->Tiles[((planeY + 1024) % 8) * 8 + (planeX + 1024) % 8];
            ASSERT_EQ(frame.Row(y)[x], expected) << "at " << x << "," << y;
            ++(onPlane ? inside : outside);
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, PlaneEdge,
    ::testing::Combine(::testing::Values(TEdge{"right", 1000, 100}, TEdge{"left", -8, 100},
                                         TEdge{"bottom", 100, 1000}, TEdge{"top", 100, -30},
                                         TEdge{"corner", -100, -100}),
                       ::testing::Values(TScreenOver::Wrap, TScreenOver::Transparent, TScreenOver::Tile0)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).Name) + "_" + OverName(std::get<1>(info.param));
    });

// Where the console rounds: each product of the line's start point loses its bits below a quarter
// pixel (towards minus infinity) before the sum, and the differences of scroll and centre keep 10
// bits and the sign. The expected plane columns are worked out by hand.
struct TRounding {
    const char* Name;
    std::int16_t A, H, X0;
    int Column;
    int PlaneX; // plane column shown at Column of the top row
};

void PrintTo(const TRounding& c, std::ostream* out) {
    *out << c.Name;
}

class StartPointRounding : public Mode7RendererTest, public ::testing::WithParamInterface<TRounding> {};

TEST_P(StartPointRounding, ShowsTheHandWorkedPlaneColumn) {
    const TRounding c = GetParam();
    TMode7Registers r;
    r.A = c.A;
    r.H = c.H;
    r.X0 = c.X0;
    EXPECT_EQ(Mode7Reference::PlanePixel(r, c.Column, 0).X, c.PlaneX);
    const TIndexedPicture frame = Render(SameOnEveryLine(r), TScreenOver::Transparent);
    const bool onPlane = c.PlaneX >= 0 && c.PlaneX < 1024;
    EXPECT_EQ(frame.Row(0)[c.Column], onPlane ? MapPixel(*Data, c.PlaneX, 1) : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartPointRounding,
    ::testing::Values(
        // 100 * -3 = -300 is handed over as -320; column 3 adds 300: -20/256 is plane column -1.
        TRounding{"truncated_below_zero", 100, -3, 0, 3, -1},
        // Column 4: -320 + 400 = 80, plane column 0 (exact arithmetic would say the same here).
        TRounding{"truncated_then_inside", 100, -3, 0, 4, 0},
        // Mirrored about the centre 512: -100 * 3 = -300 -> -320; column 2 subtracts 200: -520/256
        // is 3 columns left of the centre, where exact arithmetic (-500) would give 2.
        TRounding{"mirror_rounds_down", -100, 515, 512, 2, 509},
        // A 14-bit difference of 1100 keeps only its low 10 bits: 76.
        TRounding{"difference_wraps_positive", 256, 1100, 0, 0, 76},
        // -1100 keeps its sign: -76.
        TRounding{"difference_wraps_negative", 256, -1100, 0, 0, -76},
        // The centre is added back whole: 0 - 1100 -> -76, plus 1100 = 1024, just off the plane.
        TRounding{"centre_added_back", 256, 0, 1100, 0, 1024},
        // H = 5000 is the 13-bit register value -3192, whose difference wraps to -120.
        TRounding{"thirteen_bit_scroll", 256, 5000, 0, 0, -120},
        TRounding{"thirteen_bit_scroll_inside", 256, 5000, 0, 130, 10}),
    [](const auto& info) { return std::string(info.param.Name); });

// Every line with its own random registers, in every mode, against the plain formula.
TEST_F(Mode7RendererTest, RandomLinesMatchThePlainFormula) {
    std::mt19937 random(99);
    auto any16 = [&random] { return static_cast<std::int16_t>(random() & 0xFFFF); };
    // Small matrices keep most of the picture on the plane, large ones test the arithmetic's range.
    auto matrix = [&random, &any16](int row) {
        return row % 2 ? any16() : static_cast<std::int16_t>(static_cast<int>(random() % 1024) - 512);
    };
    TMode7Lines lines;
    for (int row = 0; row < Height; ++row) {
        TMode7Registers& r = lines[row];
        r.A = matrix(row);
        r.B = matrix(row);
        r.C = matrix(row);
        r.D = matrix(row);
        r.H = any16();
        r.V = any16();
        r.X0 = any16();
        r.Y0 = any16();
        r.Shown = random() % 8 != 0;
    }
    lines[0].A = lines[0].B = lines[0].C = lines[0].D = -32768;
    lines[1].A = lines[1].B = lines[1].C = lines[1].D = 32767;
    for (TScreenOver over : {TScreenOver::Wrap, TScreenOver::Transparent, TScreenOver::Tile0}) {
        const TIndexedPicture frame = Render(lines, over);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                ASSERT_EQ(frame.Row(y)[x], ScreenPixel(*Data, lines[y], over, x, y))
                    << OverName(over) << " at " << x << "," << y;
    }
}

TEST_F(Mode7RendererTest, HiddenLinesShowTheBackdrop) {
    TMode7Lines lines = SameOnEveryLine(TMode7Registers{});
    for (int row = 0; row < 50; ++row)
        lines[row].Shown = false;
    Data->Tiles.fill(9);
    const TIndexedPicture frame = Render(lines, TScreenOver::Wrap);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            ASSERT_EQ(frame.Row(y)[x], y < 50 ? 0 : 9) << "at " << x << "," << y;
}

TEST_F(Mode7RendererTest, FramePictureTakesTheWorkspacePaletteAndKeepsItsPixelMemory) {
    TIndexedPicture frame;
    const TMode7Lines lines = SameOnEveryLine(TMode7Registers{});
    RenderMode7(*Data, lines, TScreenOver::Wrap, frame);
    const std::uint8_t* pixels = frame.Data();
    Data->Palette[3] = TColorEntry{1, 2, 3, 0};
    RenderMode7(*Data, lines, TScreenOver::Wrap, frame);
    EXPECT_EQ(frame.Data(), pixels);
    EXPECT_EQ(frame.ColorTable, Data->Palette);

    std::vector<std::uint8_t> buffer(Mode7Screen::PixelCount, 0xEE);
    RenderMode7(*Data, lines, TScreenOver::Wrap, std::span<std::uint8_t, Mode7Screen::PixelCount>(buffer));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), frame.Data()));
}

TEST(EncodeMatrixTables, OneLittleEndianTablePerRegisterInLineOrder) {
    TMode7Lines lines;
    for (int row = 0; row < Height; ++row) {
        lines[row].A = static_cast<std::int16_t>(row);
        lines[row].B = static_cast<std::int16_t>(-row);
        lines[row].C = static_cast<std::int16_t>(0x1200 + row);
        lines[row].D = static_cast<std::int16_t>(-32768 + row);
    }
    const std::vector<std::uint8_t> bytes = EncodeMatrixTables(lines);
    ASSERT_EQ(bytes.size(), 4u * 2u * Height);
    struct TWord {
        std::size_t Offset;
        std::uint8_t Low, High;
    };
    for (const TWord w :
         {TWord{0, 0x00, 0x00}, TWord{2 * 5, 0x05, 0x00}, TWord{2 * 223, 0xDF, 0x00},
          TWord{448 + 2 * 1, 0xFF, 0xFF}, TWord{448 + 2 * 223, 0x21, 0xFF}, TWord{896 + 2 * 3, 0x03, 0x12},
          TWord{1344, 0x00, 0x80}, TWord{1344 + 2 * 223, 0xDF, 0x80}}) {
        EXPECT_EQ(bytes[w.Offset], w.Low) << "offset " << w.Offset;
        EXPECT_EQ(bytes[w.Offset + 1], w.High) << "offset " << w.Offset;
    }
}

} // namespace
