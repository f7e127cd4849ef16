// A second opinion on the camera engine: mednafen's own SNES core (snes_faust), headless under Xvfb,
// flies a scripted flight and records every frame into a QuickTime file (PNG frames); each frame
// must be the engine's frame of the camera that work RAM held before it, as the bsnes core's run of
// the same ROM has it, pixel for pixel in 15-bit colour. The script is the game developer's way in:
// the ROM's project with fly.s reading its buttons from a table by frame instead of the joypad, so
// that both emulators see the same buttons on the same frames. Skipped without mednafen or Xvfb.

#include "CliRun.h"
#include "EngineCamera.h"
#include "EngineFlight.h"
#include "LibretroCore.h"
#include "Mode7Formats.h"
#include "UMode7Data.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <spng.h>
#include <thread>

extern char** environ;

namespace {

const std::string Mednafen = "/usr/games/mednafen";

// The script replaces the joypad's read: a leg of 32 frames for each word, then nothing held.
constexpr std::string_view ScriptedPad = R"(
; The test's flight: the buttons of each 32-frame leg, by the frame counter. 16-bit A and X.
        .a16
        .i16
scripted_pad:
        phx
        lda engine_frame
        lsr
        lsr
        lsr
        lsr
        lsr
        cmp #SCRIPT_LEGS
        bcc :+
        lda #0
        plx
        rts
:       asl
        tax
        lda script, x
        plx
        rts
script:
        .word 0, PAD_UP | PAD_RIGHT, PAD_UP | PAD_LEFT | PAD_R, PAD_DOWN | PAD_L, PAD_UP | PAD_X
        .word PAD_UP | PAD_B | PAD_RIGHT, PAD_R | PAD_B, PAD_L | PAD_X | PAD_LEFT, PAD_UP, PAD_UP
        .word PAD_UP | PAD_RIGHT | PAD_R, PAD_START, PAD_LEFT | PAD_B | PAD_L, 0
SCRIPT_LEGS = (* - script) / 2
)";
constexpr int ScriptFrames = 14 * 32 + 16;

// A child process of the test, ended by Stop or when the object goes.
class TChild {
  public:
    TChild(std::vector<std::string> args, const std::vector<std::string>& environment,
           const std::string& output) {
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        Environment_ = environment;
        for (char** variable = environ; *variable; ++variable) {
            const std::string text = *variable;
            const std::string name = text.substr(0, text.find('=') + 1);
            bool replaced = false;
            for (const std::string& own : environment)
                replaced = replaced || own.starts_with(name);
            if (!replaced) Environment_.push_back(text);
        }
        std::vector<char*> envp;
        for (std::string& variable : Environment_)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&Pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) Pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TChild() { Stop(SIGKILL); }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    bool Started() const { return Pid_ > 0; }
    void Stop(int signal) {
        if (Pid_ <= 0) return;
        ::kill(Pid_, signal);
        int status = 0;
        ::waitpid(Pid_, &status, 0);
        Pid_ = -1;
    }

  private:
    pid_t Pid_ = -1;
    std::vector<std::string> Environment_;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- the QuickTime file: its video track's samples, one PNG per frame.

std::uint64_t BigEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    if (at > bytes.size() || size > bytes.size() - at) return 0;
    for (std::size_t i = 0; i < size; ++i)
        value = value << 8 | bytes[at + i];
    return value;
}

// The body of the first atom on the path (each inside the one before), empty when there is none.
std::span<const std::uint8_t> FindAtom(std::span<const std::uint8_t> bytes,
                                       std::initializer_list<std::string_view> path) {
    for (std::string_view name : path) {
        std::span<const std::uint8_t> found;
        for (std::size_t at = 0; at + 8 <= bytes.size();) {
            std::uint64_t size = BigEndian(bytes, at, 4);
            std::size_t header = 8;
            if (size == 1) {
                size = BigEndian(bytes, at + 8, 8);
                header = 16;
            } else if (size == 0) {
                size = bytes.size() - at;
            }
            if (size < header || size > bytes.size() - at) return {};
            if (std::string_view(reinterpret_cast<const char*>(bytes.data() + at + 4), 4) == name) {
                found = bytes.subspan(at + header, size - header);
                break;
            }
            at += size;
        }
        if (found.empty()) return {};
        bytes = found;
    }
    return bytes;
}

std::vector<std::span<const std::uint8_t>> MovieSamples(std::span<const std::uint8_t> movie) {
    const auto table = [&](std::string_view name) {
        return FindAtom(movie, {"moov", "trak", "mdia", "minf", "stbl", name});
    };
    const std::span<const std::uint8_t> sizes = table("stsz"), offsets = table("stco");
    std::vector<std::span<const std::uint8_t>> samples;
    if (sizes.size() < 12 || offsets.size() < 8) return samples;
    const std::uint64_t count = BigEndian(sizes, 8, 4), fixed = BigEndian(sizes, 4, 4);
    if (BigEndian(offsets, 4, 4) != count) return samples;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t size = fixed ? fixed : BigEndian(sizes, 12 + 4 * i, 4);
        const std::uint64_t at = BigEndian(offsets, 8 + 4 * i, 4);
        if (at > movie.size() || size > movie.size() - at) break;
        samples.push_back(movie.subspan(at, size));
    }
    return samples;
}

// A recorded frame (512 x 448 RGB, each console pixel drawn as two by two) as the console's 256 x
// 224 frame of 15-bit colours; empty when it is of another size or a doubled pixel differs.
TConsoleFrame ConsoleFrameOfPng(std::span<const std::uint8_t> png) {
    spng_ctx* context = spng_ctx_new(0);
    std::vector<std::uint8_t> rgb;
    spng_ihdr header{};
    std::size_t size = 0;
    const bool read = spng_set_png_buffer(context, png.data(), png.size()) == 0 &&
                      spng_get_ihdr(context, &header) == 0 && header.width == 512 && header.height == 448 &&
                      spng_decoded_image_size(context, SPNG_FMT_RGB8, &size) == 0 &&
                      (rgb.resize(size), spng_decode_image(context, rgb.data(), size, SPNG_FMT_RGB8, 0) == 0);
    spng_ctx_free(context);
    if (!read) return {};
    TConsoleFrame frame{256, 224, {}};
    const auto colour = [&](unsigned x, unsigned y) {
        const std::size_t at = (static_cast<std::size_t>(y) * 512 + x) * 3;
        return static_cast<std::uint16_t>(rgb[at] >> 3 | (rgb[at + 1] >> 3) << 5 | (rgb[at + 2] >> 3) << 10);
    };
    for (unsigned y = 0; y < 224; ++y)
        for (unsigned x = 0; x < 256; ++x) {
            const std::uint16_t c = colour(2 * x, 2 * y);
            if (colour(2 * x + 1, 2 * y + 1) != c) return {};
            frame.Pixels.push_back(c);
        }
    return frame;
}

// ---- the flight.

TConsoleFrame ConsoleColours(const TMode7Data& data, const TIndexedPicture& picture) {
    TConsoleFrame out{256, 224, {}};
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            out.Pixels.push_back(EncodeColor(data.Palette[picture.Row(y)[x]]));
    return out;
}

// The scripted ROM, from the project of the converter's ROM with fly.s changed and rebuilt by make.
std::vector<std::uint8_t> ScriptedRom(TTempDir& dir, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"rom",       EngineTrack,      "--out",  dir.Path("game.sfc"),
                                     "--project", dir.Path("proj"), "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    const TCliRun run = RunCli(args);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<std::uint8_t> source = dir.Read("proj/fly.s");
    std::string text(source.begin(), source.end());
    const std::string read = "        lda JOY1L\n";
    const std::size_t at = text.find(read);
    EXPECT_NE(at, std::string::npos) << "fly.s reads the joypad elsewhere";
    if (at == std::string::npos) return {};
    text.replace(at, read.size(), "        jsr scripted_pad\n");
    text += ".segment \"CODE\"\n" + std::string(ScriptedPad);
    dir.Write("proj/fly.s", std::vector<std::uint8_t>(text.begin(), text.end()));
    const TToolRun made = RunTool({"make", "-C", dir.Path("proj")});
    EXPECT_EQ(made.ExitCode, 0) << made.Output;
    return dir.Read("proj/game.sfc");
}

struct TMednafenCase {
    const char* Name;
    const char* Over;
    TScreenOver Mode;
    std::vector<std::string> Options;
};

class MednafenFlight : public testing::TestWithParam<TMednafenCase> {};

TEST_P(MednafenFlight, EveryFrameIsTheEnginesFrameOfTheCameraBeforeIt) {
    REQUIRE_CONSOLE_CORE();
    if (::access(Mednafen.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no " << Mednafen << " (scripts/setup installs it)";
    if (!ToolOnPath("Xvfb") || !ToolOnPath("make") || !ToolOnPath("ca65"))
        GTEST_SKIP() << "Xvfb, make or cc65 is missing (scripts/setup)";
    const TMednafenCase& c = GetParam();
    TTempDir dir;
    std::vector<std::string> options = c.Options;
    options.insert(options.end(), {"--over", c.Over});
    const std::vector<std::uint8_t> rom = ScriptedRom(dir, options);
    ASSERT_FALSE(rom.empty());
    dir.Write("flight.sfc", rom);

    // The bsnes core's run: for each frame, the engine's frame of the camera before it.
    TMode7Data data;
    ASSERT_EQ(data.ImportPicture(EngineTrack), TLoadResult::Done);
    TLibretroCore& core = *SharedCore();
    ASSERT_TRUE(core.LoadGame(rom));
    std::vector<TConsoleFrame> expected;
    TIndexedPicture picture;
    constexpr int Frames = ScriptFrames + 32;
    for (int frame = 0; frame < EngineStartFrames;
         ++frame) { // the map unpacked in forced blank, the first frame
        core.Run(1);
        expected.push_back(LowResolution(core.Frame()));
    }
    TEngineState before = EngineStateFromWorkRam(core.WorkRam());
    for (int frame = EngineStartFrames; frame < Frames; ++frame) {
        core.Run(1);
        RenderMode7(data, EngineLines(before.Camera), c.Mode, picture);
        expected.push_back(ConsoleColours(data, picture));
        ASSERT_EQ(CompareFrames(LowResolution(core.Frame()), expected.back()).Lines, 0)
            << "bsnes, frame " << frame;
        before = EngineStateFromWorkRam(core.WorkRam());
    }

    // The script flies: the picture changes on most of its frames, so that a frozen frame cannot pass.
    int changes = 0;
    for (std::size_t i = EngineStartFrames + 1; i < expected.size(); ++i)
        changes += CompareFrames(expected[i], expected[i - 1]).Lines != 0;
    EXPECT_GT(changes, ScriptFrames / 2) << changes << " frames changed";

    // mednafen's run, as fast as it goes, until its recording holds the flight.
    std::filesystem::create_directory(dir.Path("home"));
    TChild xvfb({"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"}, {},
                dir.Path("xvfb.txt"));
    ASSERT_TRUE(xvfb.Started());
    std::string display;
    for (int wait = 0; wait < 100 && display.empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string text = ReadText(dir.Path("xvfb.txt"));
        if (text.find('\n') != std::string::npos) display = text.substr(0, text.find('\n'));
    }
    ASSERT_FALSE(display.empty()) << "Xvfb gave no display";
    const std::string movie = dir.Path("flight.mov");
    TChild mednafen({Mednafen, "-force_module", "snes_faust", "-sound", "0", "-nothrottle", "1",
                     "-video.driver", "softfb", "-qtrecord", movie, "-qtrecord.vcodec", "png",
                     dir.Path("flight.sfc")},
                    {"DISPLAY=:" + display, "HOME=" + dir.Path("home")}, dir.Path("mednafen.txt"));
    ASSERT_TRUE(mednafen.Started());
    // A recorded frame of this flight is a PNG of a few KiB: 8 MiB hold more than twice the flight.
    for (int wait = 0; wait < 600; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(movie, error);
        if (!error && size > (8u << 20)) break;
    }
    mednafen.Stop(SIGINT); // it then closes the recording
    xvfb.Stop(SIGTERM);
    const std::vector<std::uint8_t> recording = dir.Read(movie);
    const std::vector<std::span<const std::uint8_t>> samples = MovieSamples(recording);
    ASSERT_GE(samples.size(), static_cast<std::size_t>(Frames)) << ReadText(dir.Path("mednafen.txt"));

    std::vector<TConsoleFrame> recorded;
    for (int i = 0; i < Frames; ++i)
        recorded.push_back(ConsoleFrameOfPng(samples[static_cast<std::size_t>(i)]));
    // The two runs may start their recordings a frame or two apart: the offset where most frames of
    // the moving part agree, which must then be all of them.
    constexpr int FirstCompared = EngineStartFrames + 8;
    int bestOffset = 0;
    int bestEqual = -1;
    for (int offset = -4; offset <= 4; ++offset) {
        int equal = 0;
        for (int i = FirstCompared; i + 8 < Frames; ++i)
            equal += CompareFrames(recorded[static_cast<std::size_t>(i)],
                                   expected[static_cast<std::size_t>(i + offset)])
                         .Lines == 0;
        if (equal > bestEqual) {
            bestEqual = equal;
            bestOffset = offset;
        }
    }
    double equalPixels = 0;
    int framesCompared = 0;
    for (int i = FirstCompared; i + 8 < Frames; ++i) {
        const TConsoleFrame& got = recorded[static_cast<std::size_t>(i)];
        const TConsoleFrame& want = expected[static_cast<std::size_t>(i + bestOffset)];
        ++framesCompared;
        equalPixels += static_cast<double>(EqualPixels(got, want)) / static_cast<double>(want.Pixels.size());
        const TFrameDifference difference = CompareFrames(got, want);
        EXPECT_EQ(difference.Lines, 0) << "mednafen frame " << i << " (bsnes frame " << i + bestOffset
                                       << "): first differing line " << difference.First;
    }
    std::printf(
        "%s: %d frames of the flight changed; mednafen frames %d to %d against bsnes %+d: %d of %d frames "
        "equal, mean share of equal pixels %.4f%%\n",
        c.Name, changes, FirstCompared, Frames - 9, bestOffset, bestEqual, framesCompared,
        100.0 * equalPixels / framesCompared);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MednafenFlight,
    testing::Values(
        TMednafenCase{"wrap", "wrap", TScreenOver::Wrap, {"--x", "900", "--y", "100", "--horizon", "0"}},
        TMednafenCase{"transparent_off_the_edge",
                      "transparent",
                      TScreenOver::Transparent,
                      {"--x", "1010", "--y", "-30", "--angle", "180", "--turn-time", "3"}},
        TMednafenCase{"tile0_from_outside",
                      "tile0",
                      TScreenOver::Tile0,
                      {"--x", "-20", "--y", "500", "--angle", "90", "--horizon", "120", "--height", "100"}}),
    [](const testing::TestParamInfo<TMednafenCase>& info) { return info.param.Name; });

} // namespace
