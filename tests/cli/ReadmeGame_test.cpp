// The README's "use it in a game" example is real: the include it shows is what convert writes, and
// its HDMA set-up assembles and links with the real ca65/ld65 against what preview writes.

#include "CliRun.h"
#include "TempDir.h"
#include "ToolRun.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string Sample = TARNWICK_SAMPLES_DIR "/track.bmp";

std::string ReadmeSection() {
    TTempDir unused;
    const std::vector<std::uint8_t> bytes = unused.Read(TARNWICK_SAMPLES_DIR "/../README.md");
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t start = text.find("## Use it in a game");
    if (start == std::string::npos) return {};
    return text.substr(start, text.find("\n## ", start + 1) - start);
}

// The code blocks of the section, in order.
std::vector<std::string> CodeBlocks(const std::string& section) {
    std::vector<std::string> blocks;
    for (std::size_t at = section.find("```"); at != std::string::npos;) {
        const std::size_t body = section.find('\n', at) + 1;
        const std::size_t end = section.find("\n```", body);
        if (end == std::string::npos) break;
        blocks.push_back(section.substr(body, end - body + 1));
        at = section.find("```", end + 4);
    }
    return blocks;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(ReadmeGame, IncludeShownIsWhatConvertWrites) {
    const std::vector<std::string> blocks = CodeBlocks(ReadmeSection());
    ASSERT_EQ(blocks.size(), 3u);
    TTempDir dir;
    const TCliRun run = RunCli({"convert", Sample, "--vram", dir.Path("track.vram"), "--palette",
                                dir.Path("track.pal"), "--include", dir.Path("track.inc")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<std::uint8_t> written = dir.Read("track.inc");
    const std::string include(written.begin(), written.end());
    EXPECT_NE(include.find(blocks[1]), std::string::npos) << include;
}

TEST(ReadmeGame, HdmaSetUpAssemblesAgainstThePreviewsTables) {
    if (!ToolOnPath("ca65") || !ToolOnPath("ld65")) GTEST_SKIP() << "cc65 is not installed (scripts/setup)";
    const std::vector<std::string> blocks = CodeBlocks(ReadmeSection());
    ASSERT_EQ(blocks.size(), 3u);
    TTempDir dir;
    for (const char* format : {"ca65", "hdma"}) {
        const TCliRun run = RunCli({"preview", "--picture", Sample, "--out", dir.Path("frame.png"), "--hdma",
                                    dir.Path(format == std::string("ca65") ? "camera.s" : "camera.hdma"),
                                    "--hdma-format", format});
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
    }
    dir.Write("setup.s", Bytes(blocks[2]));
    dir.Write("rom.cfg", Bytes("MEMORY { ROM: start = $8000, size = $8000, file = %O; }\n"
                               "SEGMENTS { CODE: load = ROM, type = ro; }\n"));
    const TToolRun assembled =
        RunTool({"ca65", "-I", dir.Root(), "-o", dir.Path("setup.o"), dir.Path("setup.s")});
    ASSERT_EQ(assembled.ExitCode, 0) << assembled.Output;
    const TToolRun linked =
        RunTool({"ld65", "-C", dir.Path("rom.cfg"), "-o", dir.Path("setup.bin"), dir.Path("setup.o")});
    ASSERT_EQ(linked.ExitCode, 0) << linked.Output;

    // The tables come first, as the channels will read them; the set-up code follows.
    const std::vector<std::uint8_t> rom = dir.Read("setup.bin");
    const std::vector<std::uint8_t> tables = dir.Read("camera.hdma");
    ASSERT_GT(rom.size(), tables.size());
    EXPECT_TRUE(std::equal(tables.begin(), tables.end(), rom.begin()));
    EXPECT_EQ(rom.back(), 0x60); // rts
}

} // namespace
