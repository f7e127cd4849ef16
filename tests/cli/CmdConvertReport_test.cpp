/*
 * Checks the JSON report and the strict mode of the converter's convert command. The pictures are
 * drawn from a function that gives each cell a content number, and the same function yields the
 * expected list of lost cells and the tile counts, so no import is needed for comparison.
 * ReadReport turns the written file into plain vectors and checks its layout on the way.
 */
#include "BmpWriter.h"
#include "CellContents.h"
#include "CliRun.h"
#include "FileIO.h"
#include "JsonReader.h"
#include "TempDir.h"
#include "UMode7Data.h"

#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <vector>

namespace {

// The cell contents as an 8-bit BMP. Every colour is distinct, so the import keeps the indices.
template <typename Content> std::vector<std::uint8_t> CellPicture(Content contentOf) {
    TIndexedPicture picture;
    for (int i = 0; i < 256; ++i)
        picture.ColorTable[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 40, 0};
    DrawCellContents(picture, contentOf);
    return EncodeBmp8(picture);
}

struct TReport {
    std::int64_t Tiles = 0, Stored = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> Lost; // column, row
    std::vector<std::int64_t> Uses;
};

TReport ReadReport(const TTempDir& dir, const std::string& name) {
    const std::vector<std::uint8_t> bytes = dir.Read(name);
    const TJsonValue json = TJsonReader::Parse(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(json.Keys(), (std::vector<std::string>{"tiles", "stored", "lost_cells", "tile_uses"}));
    TReport report;
    report.Tiles = json["tiles"].Integer;
    report.Stored = json["stored"].Integer;
    for (const TJsonValue& cell : json["lost_cells"].Items) {
        EXPECT_EQ(cell.Items.size(), 2u);
        // The size was checked by an EXPECT, which lets the test go on, so this condition is what
        // keeps the two accesses within the list.
        if (cell.Items.size() == 2) report.Lost.emplace_back(cell.Items[0].Integer, cell.Items[1].Integer);
    }
    for (const TJsonValue& count : json["tile_uses"].Items)
        report.Uses.push_back(count.Integer);
    return report;
}

TEST(CliConvertReport, ListsEveryCellWhoseContentMissedTheBank) {
    TTempDir dir;
    ReplaceFileAtomically(dir.Path("overflow.bmp"), CellPicture(ThreeHundredContents));
    const TCliRun run = RunCli({"convert", dir.Path("overflow.bmp"), "--report", dir.Path("report.json"),
                                "--vram", dir.Path("out.vram")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;

    std::vector<std::pair<std::int64_t, std::int64_t>> expected;
    // Rows outside, columns inside: the report has to list the lost cells in this scan order,
    // since the vectors are compared element by element.
    for (int row = 0; row < 128; ++row)
        for (int column = 0; column < 128; ++column)
            if (ThreeHundredContents(column, row) >= 256) // contents first seen after the bank was full
                expected.emplace_back(column, row);
    const TReport report = ReadReport(dir, "report.json");
    EXPECT_EQ(report.Lost, expected);
    // Each lost cell adds one to the count, even if another lost cell has the same content, so
    // this is not the number of different contents.
    EXPECT_EQ(report.Tiles, 256 + static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(run.Out, "tiles: " + std::to_string(report.Tiles) + "\n");
    EXPECT_EQ(report.Stored, 256);
    ASSERT_EQ(report.Uses.size(), 256u);
    // Each of the 128 * 128 cells shows exactly one tile, so the uses add up to 16384 even when
    // cells were lost.
    EXPECT_EQ(std::accumulate(report.Uses.begin(), report.Uses.end(), std::int64_t{0}), 16384);
    // Lost cells draw tile 0, so they count for it beside the cells that really show content 0.
    std::int64_t content0 = 0;
    for (int cell = 0; cell < 16384; ++cell)
        content0 += ThreeHundredContents(cell % 128, cell / 128) == 0;
    EXPECT_EQ(report.Uses[0], content0 + static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(dir.Read("out.vram").size(), 65536u);
}

TEST(CliConvertReport, NothingIsLostUpTo256DistinctCells) {
    TTempDir dir;
    ReplaceFileAtomically(dir.Path("full.bmp"),
                          CellPicture([](int column, int row) { return (row * 128 + column) % 256; }));
    const TCliRun run =
        RunCli({"convert", dir.Path("full.bmp"), "--report", dir.Path("report.json"), "--strict"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const TReport report = ReadReport(dir, "report.json");
    EXPECT_TRUE(report.Lost.empty());
    EXPECT_EQ(report.Tiles, 256);
    EXPECT_EQ(report.Stored, 256);
    // Two rows of 128 cells run through the 256 contents once, so the 128 rows repeat them 64
    // times. A bank that is exactly full also passes --strict.
    EXPECT_EQ(report.Uses, std::vector<std::int64_t>(256, 64));
}

TEST(CliConvertReport, StrictExitsWith3WithTheCountOfTheReportAndWritesNothing) {
    TTempDir dir;
    ReplaceFileAtomically(dir.Path("overflow.bmp"), CellPicture(ThreeHundredContents));
    ASSERT_EQ(RunCli({"convert", dir.Path("overflow.bmp"), "--report", dir.Path("report.json")}).ExitCode, 0);
    // The first run, without --strict, succeeds and supplies the number that the strict run has to
    // name. The leading line break in the text searched for below means that another line, such as
    // the warning, comes before it.
    const TReport report = ReadReport(dir, "report.json");
    const TCliRun run =
        RunCli({"convert", dir.Path("overflow.bmp"), "--strict", "--tilemap", dir.Path("out.map")});
    EXPECT_EQ(run.ExitCode, 3);
    const std::string count = std::to_string(report.Lost.size());
    EXPECT_NE(run.Err.find("\ntarnwick-cli: " + dir.Path("overflow.bmp") + ": " + count +
                           " cells lost their tile; nothing was written\n"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"overflow.bmp", "report.json"}));
}

TEST(CliConvertReport, ReportThatCannotBeWrittenFailsWithTheSystemsText) {
    TTempDir dir;
    ReplaceFileAtomically(dir.Path("small.bmp"), CellPicture([](int, int) { return 0; }));
    const std::string target = dir.Path("missing/report.json");
    const TCliRun run = RunCli({"convert", dir.Path("small.bmp"), "--report", target});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("Cannot create file \"" + target + "\""), std::string::npos) << run.Err;
}

TEST(CliConvertReport, ReplacesAnOlderReportWhole) {
    TTempDir dir;
    // Far longer than the new report. If the file were overwritten without being cut, the
    // remaining x characters would follow the JSON and make it invalid.
    dir.Write("report.json", std::vector<std::uint8_t>(200000, 'x'));
    ReplaceFileAtomically(dir.Path("small.bmp"), CellPicture([](int, int) { return 3; }));
    const TCliRun run = RunCli({"convert", dir.Path("small.bmp"), "--report", dir.Path("report.json")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const TReport report = ReadReport(dir, "report.json");
    EXPECT_EQ(report.Tiles, 1);
    // Uses are counted by tile, not by content: content 3 is the first one seen, so it takes tile
    // 0 and all 16384 cells show it.
    EXPECT_EQ(report.Uses[0], 16384);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"report.json", "small.bmp"}));
}

} // namespace
