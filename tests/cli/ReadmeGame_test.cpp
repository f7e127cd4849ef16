// The README's "use it in a game" example is real: the include it shows is what convert writes, and
// its HDMA set-up assembles and links, with the layout and the commands it shows, with the real
// ca65/ld65 against what convert and preview write, each half of the VRAM image in a bank of its own.

#include "CliRun.h"
#include "ReadmeBlocks.h"
#include "TempDir.h"
#include "ToolRun.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string Sample = TARNWICK_SAMPLES_DIR "/track.bmp";

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(ReadmeGame, IncludeShownIsWhatConvertWrites) {
    const std::vector<std::string> blocks = CodeBlocks(ReadmeGameSection());
    ASSERT_EQ(blocks.size(), 5u);
    TTempDir dir;
    const TCliRun run = RunCli({"convert", Sample, "--vram", dir.Path("track.vram"), "--palette",
                                dir.Path("track.pal"), "--include", dir.Path("track.inc")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<std::uint8_t> written = dir.Read("track.inc");
    const std::string include(written.begin(), written.end());
    EXPECT_NE(include.find(blocks[1]), std::string::npos) << include;
}

TEST(ReadmeGame, HdmaSetUpLinksInTheLoRomLayoutShown) {
    if (!ToolOnPath("ca65") || !ToolOnPath("ld65")) GTEST_SKIP() << "cc65 is not installed (scripts/setup)";
    const std::vector<std::string> blocks = CodeBlocks(ReadmeGameSection());
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[4],
              "ca65 --bin-include-dir . -o setup.o setup.s\nld65 -C lorom.cfg -o setup.sfc setup.o\n");
    TTempDir dir;
    ASSERT_EQ(RunCli({"convert", Sample, "--vram", dir.Path("track.vram"), "--palette", dir.Path("track.pal"),
                      "--include", dir.Path("track.inc")})
                  .ExitCode,
              0);
    for (const char* format : {"ca65", "hdma"}) {
        const TCliRun run = RunCli({"preview", "--picture", Sample, "--out", dir.Path("frame.png"), "--hdma",
                                    dir.Path(format == std::string("ca65") ? "camera.s" : "camera.hdma"),
                                    "--hdma-format", format});
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
    }
    dir.Write("setup.s", Bytes(blocks[2]));
    dir.Write("lorom.cfg", Bytes(blocks[3]));
    // The commands shown, run in the folder of the files.
    const TToolRun assembled = RunTool({"ca65", "--bin-include-dir", dir.Root(), "-I", dir.Root(), "-o",
                                        dir.Path("setup.o"), dir.Path("setup.s")});
    ASSERT_EQ(assembled.ExitCode, 0) << assembled.Output;
    const TToolRun linked =
        RunTool({"ld65", "-C", dir.Path("lorom.cfg"), "-o", dir.Path("setup.sfc"), dir.Path("setup.o")});
    ASSERT_EQ(linked.ExitCode, 0) << linked.Output;

    // Bank 0 the code, banks 1 and 2 the halves of the VRAM image, bank 3 the palette and then the
    // camera's tables as the channels will read them.
    constexpr std::size_t Bank = 0x8000;
    const std::vector<std::uint8_t> rom = dir.Read("setup.sfc");
    ASSERT_EQ(rom.size(), 4 * Bank);
    const std::vector<std::uint8_t> vram = dir.Read("track.vram");
    EXPECT_TRUE(std::equal(vram.begin(), vram.end(), rom.begin() + Bank));
    const std::vector<std::uint8_t> palette = dir.Read("track.pal");
    std::vector<std::uint8_t> data = palette;
    const std::vector<std::uint8_t> tables = dir.Read("camera.hdma");
    data.insert(data.end(), tables.begin(), tables.end());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), rom.begin() + 3 * Bank));
    EXPECT_NE(std::find(rom.begin(), rom.begin() + Bank, 0x60), rom.begin() + Bank); // an rts in bank 0
}

} // namespace
