#include "ConsoleSupport.h"
#include <gtest/gtest.h>
#include <cstdio>
TEST(Explore, Frames) {
    REQUIRE_CONSOLE_CORE();
    TTempDir dir;
    const TCliRun rom = RunCli({"rom", TARNWICK_SAMPLES_DIR "/track.bmp", "--out", dir.Path("g.sfc")});
    ASSERT_EQ(rom.ExitCode, 0) << rom.Err;
    const TCliRun pre = RunCli({"preview", "--picture", TARNWICK_SAMPLES_DIR "/track.bmp", "--out", dir.Path("f.bmp")});
    ASSERT_EQ(pre.ExitCode, 0) << pre.Err;
    const TConsoleFrame expected = ReadPreviewFrame(dir.Read("f.bmp"));
    TLibretroCore& core = *SharedCore();
    ASSERT_TRUE(core.LoadGame(dir.Read("g.sfc")));
    for (int f = 1; f <= 6; ++f) {
        core.Run(1);
        const TFrameDifference d = CompareFrames(LowResolution(core.Frame()), expected);
        std::printf("frame %d: %ux%u diff lines %d first %d heading %d x %lld\n", f, core.Frame().Width, core.Frame().Height, d.Lines, d.First,
                    int(core.WorkRam()[0x100]), (long long)RamNumber(core.WorkRam(), 0x101, 4));
    }
    for (int f = 1; f <= 3; ++f) {
        core.Run(1, RetroButton::Mask(RetroButton::Right));
        std::printf("right %d: heading %d\n", f, int(core.WorkRam()[0x100]));
    }
    core.Run(1);
    std::printf("idle: heading %d\n", int(core.WorkRam()[0x100]));
    auto& px = core.Frame().Pixels;
    std::printf("pix %04x %04x exp %04x %04x\n", px[0], px[100*256+100], expected.Pixels[0], expected.Pixels[100*256+100]);
}
