#include "Error.h"
#include "HdmaFormats.h"
#include "HdmaTables.h"
#include "TempDir.h"
#include "ToolRun.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const TMode7Camera SomeCamera{
    .X = 300, .Y = 700, .Height = 20, .Angle = 37, .Horizon = 60, .FieldOfView = 75};

// A set as the converter makes it: one camera, or the camera turned to N headings.
struct TSetCase {
    const char* Name;
    int Headings; // 0: the one camera
    TScreenOver Over;
};

void PrintTo(const TSetCase& c, std::ostream* out) {
    *out << c.Name;
}

THdmaSet MakeSet(const TSetCase& c) {
    if (c.Headings == 0) return THdmaSet{{CameraLines(SomeCamera).Lines}, false, c.Over};
    int saturated = 0;
    return HeadingSet(SomeCamera, c.Headings, c.Over, saturated);
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The data a source format must hold: the hdma bytes, the TM table that hides the layer above the
// horizon, and for a heading set the 24-bit offset of each heading's tables, the 16-bit
// BG1VOFS - M7Y of each heading and the 24-bit address of each heading's tables, which linked from
// address 0 is its offset.
std::vector<std::uint8_t> ExpectedData(const THdmaSet& set) {
    std::vector<std::uint8_t> data = EncodeHdmaSet(set, THdmaFormat::Hdma, "unused");
    const std::vector<std::uint8_t> tm = EncodeTmTable(HiddenTopLines(set.Lines[0]));
    data.insert(data.end(), tm.begin(), tm.end());
    if (!set.ByHeading) return data;
    const std::size_t setSize = 4 * HdmaTableSize(HiddenTopLines(set.Lines[0]));
    for (const std::size_t offset : HeadingSetOffsets(setSize, set.Lines.size()))
        PutLittleEndian(data, static_cast<std::uint32_t>(offset), 3);
    for (const TMode7Lines& lines : set.Lines)
        PutLittleEndian(data, static_cast<std::uint16_t>(lines[0].V - lines[0].Y0), 2);
    for (const std::size_t offset : HeadingSetOffsets(setSize, set.Lines.size()))
        PutLittleEndian(data, static_cast<std::uint32_t>(offset), 3);
    return data;
}

// The named constants a source format must define, with the value and how many bytes it fills.
struct TConstant {
    std::string Suffix;
    std::uint32_t Value;
    int Bytes;
};

std::vector<TConstant> ExpectedConstants(const THdmaSet& set) {
    const TMode7Registers& r = set.Lines[0][0];
    const auto tableSize = static_cast<std::uint32_t>(HdmaTableSize(HiddenTopLines(set.Lines[0])));
    std::vector<TConstant> constants = {{"table_size", tableSize, 2},
                                        {"m7x", static_cast<std::uint16_t>(r.X0), 2},
                                        {"m7y", static_cast<std::uint16_t>(r.Y0), 2},
                                        {"bg1hofs", static_cast<std::uint16_t>(r.H), 2},
                                        {"m7sel", M7SelValue(set.Over), 1}};
    if (set.ByHeading) {
        constants.push_back({"headings", static_cast<std::uint32_t>(set.Lines.size()), 2});
        constants.push_back({"set_size", 4 * tableSize, 4});
        const std::size_t last = HeadingSetOffsets(4 * tableSize, set.Lines.size()).back();
        constants.push_back({"pieces", static_cast<std::uint32_t>(last / HeadingPieceBytes + 1), 1});
    } else {
        constants.push_back({"bg1vofs", static_cast<std::uint16_t>(r.V), 2});
    }
    return constants;
}

// Where each table's label must lie: "<symbol>[_<heading>]_m7a" and so on, and "<symbol>_<heading>".
std::map<std::string, std::size_t> ExpectedLabels(const THdmaSet& set, const std::string& symbol) {
    std::map<std::string, std::size_t> labels;
    const std::size_t tableSize = HdmaTableSize(HiddenTopLines(set.Lines[0]));
    const char* names[] = {"_m7a", "_m7b", "_m7c", "_m7d"};
    const std::vector<std::size_t> offsets =
        set.ByHeading ? HeadingSetOffsets(4 * tableSize, set.Lines.size()) : std::vector<std::size_t>{0};
    for (std::size_t k = 0; k < set.Lines.size(); ++k) {
        const std::string heading = set.ByHeading ? symbol + "_" + std::to_string(k) : symbol;
        if (set.ByHeading) labels[heading] = offsets[k];
        for (std::size_t r = 0; r < 4; ++r)
            labels[heading + names[r]] = offsets[k] + r * tableSize;
    }
    const std::size_t tables = offsets.back() + 4 * tableSize;
    labels[symbol + "_tm"] = tables;
    const std::size_t tm = EncodeTmTable(HiddenTopLines(set.Lines[0])).size();
    if (set.ByHeading) {
        labels[symbol + "_offsets"] = tables + tm;
        labels[symbol + "_vofs_delta"] = tables + tm + set.Lines.size() * 3;
        labels[symbol + "_sets"] = tables + tm + set.Lines.size() * 5;
    }
    return labels;
}

class HdmaSource : public ::testing::TestWithParam<TSetCase> {};

// The real ca65 assembles the text and ld65 links it to a flat binary: the bytes are the hdma bytes
// (and the heading tables), every label lies at its offset, and the constants hold the registers.
TEST_P(HdmaSource, Ca65AssemblesToTheHdmaBytes) {
    if (!ToolOnPath("ca65") || !ToolOnPath("ld65")) GTEST_SKIP() << "cc65 is not installed (scripts/setup)";
    const THdmaSet set = MakeSet(GetParam());
    TTempDir dir;
    dir.Write("track.s", EncodeHdmaSet(set, THdmaFormat::Ca65, "track"));
    std::string wrapper = ".include \"track.s\"\n";
    std::vector<std::uint8_t> expected = ExpectedData(set);
    for (const TConstant& c : ExpectedConstants(set)) {
        wrapper += std::string(c.Bytes == 1   ? ".byte "
                               : c.Bytes == 2 ? ".word "
                                              : ".dword ") +
                   "track_" + c.Suffix + "\n";
        PutLittleEndian(expected, c.Value, c.Bytes);
    }
    dir.Write("main.s", std::vector<std::uint8_t>(wrapper.begin(), wrapper.end()));
    // The pieces of a heading set and the rest in their segments, linked one after another.
    std::string config = "MEMORY { ROM: start = $0, size = $1000000, file = %O, fill = no; }\nSEGMENTS {\n";
    if (set.ByHeading) {
        const std::size_t setSize = 4 * HdmaTableSize(HiddenTopLines(set.Lines[0]));
        for (std::size_t p = 0; p <= HeadingSetOffsets(setSize, set.Lines.size()).back() / HeadingPieceBytes;
             ++p)
            config += "    TRACK_HDMA_" + std::to_string(p) + ": load = ROM, type = ro;\n";
        config += "    TRACK_DATA: load = ROM, type = ro;\n";
    }
    config += "    CODE: load = ROM, type = ro;\n}\n";
    dir.Write("flat.cfg", std::vector<std::uint8_t>(config.begin(), config.end()));

    const TToolRun assembled =
        RunTool({"ca65", "-g", "-I", dir.Root(), "-o", dir.Path("main.o"), dir.Path("main.s")});
    ASSERT_EQ(assembled.ExitCode, 0) << assembled.Output;
    const TToolRun linked = RunTool({"ld65", "-C", dir.Path("flat.cfg"), "-Ln", dir.Path("labels.txt"), "-o",
                                     dir.Path("main.bin"), dir.Path("main.o")});
    ASSERT_EQ(linked.ExitCode, 0) << linked.Output;
    EXPECT_EQ(dir.Read("main.bin"), expected);

    // "al 000166 .track_m7b": the labels ld65 placed.
    std::map<std::string, std::size_t> labels;
    std::istringstream lines(Text(dir.Read("labels.txt")));
    std::string al, address, name;
    while (lines >> al >> address >> name)
        labels[name.substr(1)] = std::stoul(address, nullptr, 16);
    EXPECT_EQ(labels, ExpectedLabels(set, "track"));
}

// The system's C compiler builds a program that includes the source and writes its arrays and
// constants out: the same bytes. A heading set's pieces are arrays of their own, written with the
// zeros that the layout of pieces puts between them; each set's pointer is written as its offset in
// that layout, and the table of pieces must list the pieces.
TEST_P(HdmaSource, CCompilesToTheHdmaBytes) {
    if (!ToolOnPath("cc")) GTEST_SKIP() << "no C compiler on the PATH";
    const THdmaSet set = MakeSet(GetParam());
    TTempDir dir;
    dir.Write("track.c", EncodeHdmaSet(set, THdmaFormat::C, "track"));
    std::string program = "#include <stdio.h>\n#include \"track.c\"\n"
                          "static void put(FILE* f, unsigned long v, int n) {\n"
                          "    for (int i = 0; i < n; ++i) fputc((int)((v >> (8 * i)) & 0xFF), f);\n}\n"
                          "int main(int argc, char** argv) {\n"
                          "    FILE* f = fopen(argv[argc - 1], \"wb\");\n"
                          "    if (!f) return 1;\n";
    if (set.ByHeading) {
        const std::size_t setSize = 4 * HdmaTableSize(HiddenTopLines(set.Lines[0]));
        const std::size_t pieces =
            HeadingSetOffsets(setSize, set.Lines.size()).back() / HeadingPieceBytes + 1;
        for (std::size_t p = 0; p < pieces; ++p) {
            const std::string piece = "track_hdma_" + std::to_string(p);
            program += "    if (track_hdma_pieces[" + std::to_string(p) + "] != " + piece + ") return 2;\n" +
                       "    fwrite(" + piece + ", 1, sizeof " + piece + ", f);\n";
            if (p + 1 < pieces)
                program += "    for (unsigned long i = sizeof " + piece + "; i < 32768; ++i) fputc(0, f);\n";
        }
    } else {
        program += "    fwrite(track_hdma, 1, sizeof track_hdma, f);\n";
    }
    program += "    fwrite(track_tm, 1, sizeof track_tm, f);\n";
    if (set.ByHeading)
        program +=
            "    for (unsigned k = 0; k < TRACK_HEADINGS; ++k) put(f, track_offsets[k], 3);\n"
            "    for (unsigned k = 0; k < TRACK_HEADINGS; ++k) put(f, track_vofs_delta[k], 2);\n"
            "    for (unsigned k = 0; k < TRACK_HEADINGS; ++k) {\n"
            "        unsigned long piece = track_offsets[k] / 32768;\n"
            "        put(f, piece * 32768 + (unsigned long)(track_sets[k] - track_hdma_pieces[piece]), 3);\n"
            "    }\n";
    std::vector<std::uint8_t> expected = ExpectedData(set);
    for (const TConstant& c : ExpectedConstants(set)) {
        std::string name = "TRACK_" + c.Suffix;
        for (char& ch : name)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        program += "    put(f, " + name + ", " + std::to_string(c.Bytes) + ");\n";
        PutLittleEndian(expected, c.Value, c.Bytes);
    }
    program += "    return fclose(f) != 0;\n}\n";
    dir.Write("main.c", std::vector<std::uint8_t>(program.begin(), program.end()));

    const TToolRun compiled = RunTool({"cc", "-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-o",
                                       dir.Path("main"), dir.Path("main.c")});
    ASSERT_EQ(compiled.ExitCode, 0) << compiled.Output;
    const TToolRun ran = RunTool({dir.Path("main"), dir.Path("main.bin")});
    ASSERT_EQ(ran.ExitCode, 0) << ran.Output;
    EXPECT_EQ(dir.Read("main.bin"), expected);
}

// WLA-DX is not packaged here: its text is read line by line as the assembler would (labels, .DEFINE,
// .DB, .DW, .DL) and must give the same bytes, labels and constants.
TEST_P(HdmaSource, WlaTextHoldsTheHdmaBytes) {
    const THdmaSet set = MakeSet(GetParam());
    std::istringstream lines(Text(EncodeHdmaSet(set, THdmaFormat::Wla, "track")));
    std::vector<std::uint8_t> data;
    std::map<std::string, std::size_t> labels;
    std::map<std::string, std::uint32_t> defines;
    // A number, or a label defined above (the table of sets names its sets).
    auto number = [&labels](const std::string& text) -> std::uint32_t {
        if (std::isalpha(static_cast<unsigned char>(text.at(0))))
            return static_cast<std::uint32_t>(labels.at(text));
        return text.at(0) == '$' ? std::stoul(text.substr(1), nullptr, 16) : std::stoul(text);
    };
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == ';') continue;
        std::istringstream words(line);
        std::string directive;
        words >> directive;
        if (directive == ".DEFINE") {
            std::string name, value;
            ASSERT_TRUE(static_cast<bool>(words >> name >> value)) << line;
            defines[name] = number(value);
            continue;
        }
        if (directive.back() == ':' && line[0] != ' ') {
            labels[directive.substr(0, directive.size() - 1)] = data.size();
            continue;
        }
        if (directive == ".SECTION" || directive == ".ENDS") continue; // sections linked in order
        if (directive == ".DSB") {
            std::size_t count = 0;
            std::string fill;
            ASSERT_TRUE(static_cast<bool>(words >> count >> fill)) << line;
            data.insert(data.end(), count, static_cast<std::uint8_t>(number(fill)));
            continue;
        }
        const int width = directive == ".DB" ? 1 : directive == ".DW" ? 2 : directive == ".DL" ? 3 : 0;
        ASSERT_NE(width, 0) << "unexpected line: " << line;
        std::string values;
        std::getline(words, values);
        std::istringstream items(values);
        for (std::string item; std::getline(items, item, ',');) {
            item.erase(0, item.find_first_not_of(' '));
            const std::uint32_t value = number(item);
            ASSERT_LT(value, 1u << (8 * width)) << line;
            PutLittleEndian(data, value, width);
        }
    }
    EXPECT_EQ(data, ExpectedData(set));
    EXPECT_EQ(labels, ExpectedLabels(set, "track"));
    std::map<std::string, std::uint32_t> expectedDefines;
    for (const TConstant& c : ExpectedConstants(set))
        expectedDefines["track_" + c.Suffix] = c.Value;
    EXPECT_EQ(defines, expectedDefines);
}

INSTANTIATE_TEST_SUITE_P(Sets, HdmaSource,
                         ::testing::Values(TSetCase{"one_camera_wrap", 0, TScreenOver::Wrap},
                                           TSetCase{"one_camera_transparent", 0, TScreenOver::Transparent},
                                           TSetCase{"one_heading", 1, TScreenOver::Tile0},
                                           TSetCase{"seven_headings", 7, TScreenOver::Wrap},
                                           TSetCase{"sixty_four_headings_in_pieces", 64, TScreenOver::Wrap}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Heading k of N is the camera turned to k * 360 / N degrees and nothing else; raw and hdma put the
// headings one after another.
TEST(HdmaHeadingSet, IsTheCameraTurnedEvenlyOverAFullTurn) {
    int saturated = -1;
    const THdmaSet set = HeadingSet(SomeCamera, 8, TScreenOver::Wrap, saturated);
    ASSERT_EQ(set.Lines.size(), 8u);
    EXPECT_EQ(saturated, 0);
    std::vector<std::uint8_t> raw, hdma;
    for (int k = 0; k < 8; ++k) {
        TMode7Camera turned = SomeCamera;
        turned.Angle = 45.0 * k;
        const TMode7Lines lines = CameraLines(turned).Lines;
        EXPECT_TRUE(set.Lines[k] == lines) << "heading " << k;
        const auto r = EncodeMatrixTables(lines), h = EncodeHdmaMatrix(lines);
        raw.insert(raw.end(), r.begin(), r.end());
        hdma.insert(hdma.end(), h.begin(), h.end());
    }
    EXPECT_EQ(EncodeHdmaSet(set, THdmaFormat::Raw, "s"), raw);
    EXPECT_EQ(EncodeHdmaSet(set, THdmaFormat::Hdma, "s"), hdma);
}

// The matrix of a whole-pixel position does not depend on where the camera stands, which is what lets
// one heading set serve a whole track.
TEST(HdmaHeadingSet, MatrixIsTheSameAtEveryWholePixelPosition) {
    int saturated = 0;
    TMode7Camera elsewhere = SomeCamera;
    elsewhere.X = 17;
    elsewhere.Y = 1003;
    const THdmaSet here = HeadingSet(SomeCamera, 16, TScreenOver::Wrap, saturated);
    const THdmaSet there = HeadingSet(elsewhere, 16, TScreenOver::Wrap, saturated);
    EXPECT_EQ(EncodeHdmaSet(here, THdmaFormat::Hdma, "s"), EncodeHdmaSet(there, THdmaFormat::Hdma, "s"));
    for (std::size_t k = 0; k < here.Lines.size(); ++k)
        EXPECT_EQ(here.Lines[k][0].V - here.Lines[k][0].Y0, there.Lines[k][0].V - there.Lines[k][0].Y0);
}

struct TPieceCase {
    std::size_t SetSize, Count;
    std::vector<std::size_t> Offsets;
};

class HeadingPieces : public ::testing::TestWithParam<TPieceCase> {};

// Sets follow one another until one would cross a 32 KiB piece; it starts the next piece.
TEST_P(HeadingPieces, KeepEverySetInsideOnePiece) {
    const TPieceCase& c = GetParam();
    EXPECT_EQ(HeadingSetOffsets(c.SetSize, c.Count), c.Offsets);
}

INSTANTIATE_TEST_SUITE_P(Layouts, HeadingPieces,
                         ::testing::Values(TPieceCase{1432, 3, {0, 1432, 2864}},
                                           TPieceCase{16384, 3, {0, 16384, 32768}},
                                           TPieceCase{16385, 3, {0, 32768, 65536}},
                                           TPieceCase{10000, 5, {0, 10000, 20000, 32768, 42768}},
                                           TPieceCase{32768, 2, {0, 32768}}));

// 64 headings of a horizon at 48 are 91,648 bytes back to back, and heading 45 would cross the 64 KiB
// bank; laid out in pieces, the hdma binary holds zeros at each piece's end instead.
TEST(HdmaHeadingSet, HdmaBinaryKeepsEveryTableInsideABank) {
    TMode7Camera camera = SomeCamera;
    camera.Horizon = 48;
    int saturated = 0;
    const THdmaSet set = HeadingSet(camera, 64, TScreenOver::Wrap, saturated);
    const std::size_t setSize = 4 * HdmaTableSize(48);
    ASSERT_EQ(setSize * 64, 91648u);
    const std::vector<std::uint8_t> hdma = EncodeHdmaSet(set, THdmaFormat::Hdma, "s");
    const std::vector<std::size_t> offsets = HeadingSetOffsets(setSize, 64);
    ASSERT_EQ(hdma.size(), offsets.back() + setSize);
    for (std::size_t k = 0; k < 64; ++k) {
        ASSERT_EQ(offsets[k] / 0x10000, (offsets[k] + setSize - 1) / 0x10000) << "heading " << k;
        const std::vector<std::uint8_t> tables = EncodeHdmaMatrix(set.Lines[k]);
        EXPECT_TRUE(
            std::equal(tables.begin(), tables.end(), hdma.begin() + static_cast<std::ptrdiff_t>(offsets[k])))
            << "heading " << k;
    }
    EXPECT_EQ(offsets[44], 0x10000u); // after the zeros that end the second piece
}

TEST(HdmaHeadingSet, RefusesCountsOutside1To256) {
    int saturated = 0;
    EXPECT_THROW(HeadingSet(SomeCamera, 0, TScreenOver::Wrap, saturated), TError);
    EXPECT_THROW(HeadingSet(SomeCamera, MaxHeadings + 1, TScreenOver::Wrap, saturated), TError);
}

TEST(HdmaFormat, NamesAndScreenOverBits) {
    EXPECT_EQ(HdmaFormatByName("raw"), THdmaFormat::Raw);
    EXPECT_EQ(HdmaFormatByName("hdma"), THdmaFormat::Hdma);
    EXPECT_EQ(HdmaFormatByName("ca65"), THdmaFormat::Ca65);
    EXPECT_EQ(HdmaFormatByName("wla"), THdmaFormat::Wla);
    EXPECT_EQ(HdmaFormatByName("c"), THdmaFormat::C);
    EXPECT_EQ(HdmaFormatByName("C"), std::nullopt);
    EXPECT_EQ(HdmaFormatByName(""), std::nullopt);
    EXPECT_EQ(M7SelValue(TScreenOver::Wrap), 0x00);
    EXPECT_EQ(M7SelValue(TScreenOver::Transparent), 0x80);
    EXPECT_EQ(M7SelValue(TScreenOver::Tile0), 0xC0);
}

} // namespace
