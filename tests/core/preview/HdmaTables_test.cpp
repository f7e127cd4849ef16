#include "Error.h"
#include "HdmaTables.h"
#include "Mode7Camera.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

namespace {

// What one HDMA channel in transfer mode 2 writes to its register on each visible line, read the way
// the console reads the table: a header, then one word per line (repeat) or one word held for all the
// block's lines (non-repeat), until the header 0. `position` is left after the closing 0.
std::vector<std::int16_t> ConsoleReads(std::span<const std::uint8_t> table, std::size_t& position) {
    std::vector<std::int16_t> lines;
    auto word = [&]() {
        if (position + 2 > table.size()) throw std::out_of_range("table ends inside a word");
        const auto value = static_cast<std::int16_t>(table[position] | table[position + 1] << 8);
        position += 2;
        return value;
    };
    for (;;) {
        if (position >= table.size()) throw std::out_of_range("table ends without its closing 0");
        const std::uint8_t header = table[position++];
        if (header == 0) return lines;
        const int count = (header & 0x7F) == 0 ? 128 : header & 0x7F;
        if (header & 0x80) {
            for (int i = 0; i < count; ++i)
                lines.push_back(word());
        } else {
            lines.insert(lines.end(), count, word());
        }
    }
}

// The 224 values of one register in the raw tables: little-endian words, A, B, C, D one after another.
std::vector<std::int16_t> RawValues(const std::vector<std::uint8_t>& raw, int reg) {
    std::vector<std::int16_t> values;
    for (int line = 0; line < Mode7Screen::Height; ++line) {
        const std::size_t at = static_cast<std::size_t>(reg * Mode7Screen::Height + line) * 2;
        values.push_back(static_cast<std::int16_t>(raw.at(at) | raw.at(at + 1) << 8));
    }
    return values;
}

struct TCameraCase {
    const char* Name;
    TMode7Camera Camera;
};

void PrintTo(const TCameraCase& c, std::ostream* out) {
    *out << c.Name;
}

class HdmaMatrix : public ::testing::TestWithParam<TCameraCase> {};

// The console, reading the four tables one after another, sets the same registers on every line as the
// raw tables hold; each table is as long as HdmaTableSize says, so the offsets stated are right.
TEST_P(HdmaMatrix, ReadsBackAsTheRawTables) {
    const TMode7Camera& camera = GetParam().Camera;
    const TCameraLines lines = CameraLines(camera);
    const std::vector<std::uint8_t> hdma = EncodeHdmaMatrix(lines.Lines);
    const std::vector<std::uint8_t> raw = EncodeMatrixTables(lines.Lines);
    const std::size_t tableSize = HdmaTableSize(camera.Horizon);
    ASSERT_EQ(HiddenTopLines(lines.Lines), camera.Horizon);
    ASSERT_EQ(hdma.size(), 4 * tableSize);
    std::size_t position = 0;
    for (int reg = 0; reg < 4; ++reg) {
        EXPECT_EQ(position, reg * tableSize) << "table " << reg;
        EXPECT_EQ(ConsoleReads(hdma, position), RawValues(raw, reg)) << "table " << reg;
    }
    EXPECT_EQ(position, hdma.size());
}

// Every block header counts 1 to 127 lines, never the 128 that a count of 0 would mean.
TEST_P(HdmaMatrix, KeepsBlocksTo127Lines) {
    const TMode7Lines lines = CameraLines(GetParam().Camera).Lines;
    const std::vector<std::uint8_t> table = EncodeHdmaTable(lines, &TMode7Registers::B);
    std::size_t position = 0;
    int shown = 0;
    while (table.at(position) != 0) {
        const std::uint8_t header = table[position];
        const int count = header & 0x7F;
        EXPECT_GE(count, 1);
        EXPECT_LE(count, 127);
        position += 1 + ((header & 0x80) ? 2 * count : 2);
        shown += count;
    }
    EXPECT_EQ(shown, Mode7Screen::Height);
    EXPECT_EQ(position + 1, table.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, HdmaMatrix,
    ::testing::Values(TCameraCase{"horizon_0", {.Horizon = 0}}, TCameraCase{"horizon_1", {.Horizon = 1}},
                      TCameraCase{"default", {}},
                      TCameraCase{"horizon_126_turned", {.X = 10, .Y = 1000, .Angle = 200, .Horizon = 126}},
                      TCameraCase{"horizon_127", {.Angle = 45, .Horizon = 127}},
                      TCameraCase{"horizon_128",
                                  {.Height = 5, .Angle = 300, .Horizon = 128, .FieldOfView = 120}},
                      TCameraCase{"horizon_223", {.Horizon = 223}},
                      TCameraCase{"saturated", {.Height = 300, .Angle = 17, .Horizon = 100}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A small picture of the layout: two hidden lines skipped with one held word, then 222 lines in two
// repeat blocks of 127 and 95 lines, then the end.
TEST(HdmaTable, LaysOutHeadersAndWordsAsTheChannelReadsThem) {
    TMode7Lines lines{};
    for (int line = 0; line < Mode7Screen::Height; ++line) {
        lines[line].Shown = line >= 2;
        lines[line].C = static_cast<std::int16_t>(line < 2 ? 0 : -line);
    }
    const std::vector<std::uint8_t> table = EncodeHdmaTable(lines, &TMode7Registers::C);
    ASSERT_EQ(table.size(), 3u + 1u + 2u * 127u + 1u + 2u * 95u + 1u);
    EXPECT_EQ(table[0], 2);    // two lines, non-repeat
    EXPECT_EQ(table[1], 0x00); // the word 0, once
    EXPECT_EQ(table[2], 0x00);
    EXPECT_EQ(table[3], 0x80 | 127);
    EXPECT_EQ(table[4], 0xFE); // -2, low byte first
    EXPECT_EQ(table[5], 0xFF);
    EXPECT_EQ(table[4 + 2 * 127], 0x80 | 95);
    EXPECT_EQ(table.back(), 0);
}

TEST(HdmaTable, SizeRefusesLineCountsOutsideThePicture) {
    EXPECT_THROW(HdmaTableSize(-1), TError);
    EXPECT_THROW(HdmaTableSize(Mode7Screen::Height + 1), TError);
    EXPECT_EQ(HdmaTableSize(Mode7Screen::Height), 2u * 3u + 1u); // 127 + 97 hidden lines, the end
}

} // namespace
