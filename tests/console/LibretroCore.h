#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The joypad buttons as the libretro API numbers them (a bit each in a button mask).
namespace RetroButton {
inline constexpr unsigned B = 0, Y = 1, Select = 2, Start = 3, Up = 4, Down = 5, Left = 6, Right = 7;
inline constexpr unsigned A = 8, X = 9, L = 10, R = 11;
inline constexpr std::uint16_t Mask(unsigned id) {
    return static_cast<std::uint16_t>(1u << id);
}
} // namespace RetroButton

// One video frame as the console made it: each pixel a 15-bit colour as the console stores colours
// (red in bits 0-4, green 5-9, blue 10-14), so that it compares with palette words directly.
struct TConsoleFrame {
    unsigned Width = 0;
    unsigned Height = 0;
    std::vector<std::uint16_t> Pixels; // row by row
};

// A small libretro frontend: loads an emulator core (a shared library) with dlopen, answers its
// environment questions, hands it a ROM from memory, holds joypad 1's buttons while it runs frames,
// and keeps the last video frame and the console's work RAM for the tests to look at.
// A core keeps global state and calls back through plain function pointers, so only one core may be
// open in a process at a time.
class TLibretroCore {
  public:
    // Throws std::runtime_error when the library or one of its functions is missing.
    explicit TLibretroCore(const std::string& libraryPath);
    ~TLibretroCore();
    TLibretroCore(const TLibretroCore&) = delete;
    TLibretroCore& operator=(const TLibretroCore&) = delete;

    // Starts the ROM from power-on (a game loaded before is unloaded first). False when the core refuses it.
    bool LoadGame(std::span<const std::uint8_t> rom);
    // Runs `frames` frames with the buttons of `buttons` (RetroButton::Mask bits) held on joypad 1.
    void Run(int frames, std::uint16_t buttons = 0);

    const TConsoleFrame& Frame() const { return Frame_; }
    // The console's 128 KiB of work RAM ($7E0000-$7FFFFF); empty before a game is loaded.
    std::span<const std::uint8_t> WorkRam() const;
    // The console's 64 KiB of video RAM as the core holds it (word n at bytes 2n, 2n + 1); empty
    // before a game is loaded or when the core does not show it.
    std::span<const std::uint8_t> VideoRam() const;

    // Where Debian's package libretro-bsnes-mercury-accuracy puts its core.
    static constexpr const char* DefaultCorePath =
        "/usr/lib/x86_64-linux-gnu/libretro/bsnes_mercury_accuracy_libretro.so";

  private:
    struct TApi;
    static bool Environment(unsigned command, void* data);
    static void VideoRefresh(const void* data, unsigned width, unsigned height, std::size_t pitch);
    static void AudioSample(std::int16_t, std::int16_t) {}
    static std::size_t AudioBatch(const std::int16_t*, std::size_t frames) { return frames; }
    static void InputPoll() {}
    static std::int16_t InputState(unsigned port, unsigned device, unsigned index, unsigned id);

    void* Library_ = nullptr;
    TApi* Api_ = nullptr;
    bool GameLoaded_ = false;
    std::vector<std::uint8_t> Rom_; // the core may read the ROM from our memory while it runs
    std::uint16_t Buttons_ = 0;
    int PixelFormat_ = 0; // 0RGB1555 until the core sets another
    TConsoleFrame Frame_;
    static TLibretroCore* Current_;
};
