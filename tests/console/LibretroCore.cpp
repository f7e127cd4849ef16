#include "LibretroCore.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

namespace {

// The parts of the libretro API this frontend uses (API version 1).
namespace Retro {
constexpr unsigned ApiVersion = 1;
constexpr unsigned DeviceJoypad = 1;
constexpr unsigned MemorySystemRam = 2;
constexpr unsigned MemoryVideoRam = 3;
constexpr unsigned EnvGetCanDupe = 3;
constexpr unsigned EnvGetSystemDirectory = 9;
constexpr unsigned EnvSetPixelFormat = 10;
constexpr unsigned EnvGetLogInterface = 27;
constexpr unsigned EnvGetSaveDirectory = 31;
constexpr int Pixel0rgb1555 = 0; // until the core asks for another
constexpr int PixelXrgb8888 = 1;
constexpr int PixelRgb565 = 2;

struct GameInfo {
    const char* Path;
    const void* Data;
    std::size_t Size;
    const char* Meta;
};
struct SystemAvInfo {
    unsigned BaseWidth, BaseHeight, MaxWidth, MaxHeight;
    float AspectRatio;
    double Fps, SampleRate;
};
using LogPrintf = void (*)(int level, const char* format, ...);
struct LogCallback {
    LogPrintf Log;
};
} // namespace Retro

// The core's messages of level warning (2) and error (3); the rest is noise in a test's output.
void CoreLog(int level, const char* format, ...) {
    if (level < 2) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// A folder for the core's firmware and saves; the tests give it none to find.
const char* const CoreDirectory = "/tmp";

} // namespace

struct TLibretroCore::TApi {
    void (*SetEnvironment)(bool (*)(unsigned, void*));
    void (*SetVideoRefresh)(void (*)(const void*, unsigned, unsigned, std::size_t));
    void (*SetAudioSample)(void (*)(std::int16_t, std::int16_t));
    void (*SetAudioSampleBatch)(std::size_t (*)(const std::int16_t*, std::size_t));
    void (*SetInputPoll)(void (*)());
    void (*SetInputState)(std::int16_t (*)(unsigned, unsigned, unsigned, unsigned));
    void (*Init)();
    void (*Deinit)();
    unsigned (*ApiVersion)();
    void (*Run)();
    bool (*LoadGame)(const Retro::GameInfo*);
    void (*UnloadGame)();
    void (*GetSystemAvInfo)(Retro::SystemAvInfo*);
    void* (*GetMemoryData)(unsigned);
    std::size_t (*GetMemorySize)(unsigned);
};

TLibretroCore* TLibretroCore::Current_ = nullptr;

namespace {

template <typename Function> void Bind(void* library, const char* name, Function& function) {
    void* symbol = ::dlsym(library, name);
    if (!symbol) throw std::runtime_error(std::string("libretro core lacks ") + name);
    function = reinterpret_cast<Function>(symbol);
}

} // namespace

TLibretroCore::TLibretroCore(const std::string& libraryPath) {
    if (Current_) throw std::runtime_error("only one libretro core may be open at a time");
    Library_ = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Library_) throw std::runtime_error("cannot load " + libraryPath + ": " + ::dlerror());
    Api_ = new TApi{};
    try {
        Bind(Library_, "retro_set_environment", Api_->SetEnvironment);
        Bind(Library_, "retro_set_video_refresh", Api_->SetVideoRefresh);
        Bind(Library_, "retro_set_audio_sample", Api_->SetAudioSample);
        Bind(Library_, "retro_set_audio_sample_batch", Api_->SetAudioSampleBatch);
        Bind(Library_, "retro_set_input_poll", Api_->SetInputPoll);
        Bind(Library_, "retro_set_input_state", Api_->SetInputState);
        Bind(Library_, "retro_init", Api_->Init);
        Bind(Library_, "retro_deinit", Api_->Deinit);
        Bind(Library_, "retro_api_version", Api_->ApiVersion);
        Bind(Library_, "retro_run", Api_->Run);
        Bind(Library_, "retro_load_game", Api_->LoadGame);
        Bind(Library_, "retro_unload_game", Api_->UnloadGame);
        Bind(Library_, "retro_get_system_av_info", Api_->GetSystemAvInfo);
        Bind(Library_, "retro_get_memory_data", Api_->GetMemoryData);
        Bind(Library_, "retro_get_memory_size", Api_->GetMemorySize);
        if (Api_->ApiVersion() != Retro::ApiVersion)
            throw std::runtime_error("libretro API version mismatch");
    } catch (...) {
        delete Api_;
        ::dlclose(Library_);
        throw;
    }
    Current_ = this;
    Api_->SetEnvironment(&Environment);
    Api_->Init();
    Api_->SetVideoRefresh(&VideoRefresh);
    Api_->SetAudioSample(&AudioSample);
    Api_->SetAudioSampleBatch(&AudioBatch);
    Api_->SetInputPoll(&InputPoll);
    Api_->SetInputState(&InputState);
}

TLibretroCore::~TLibretroCore() {
    if (GameLoaded_) Api_->UnloadGame();
    Api_->Deinit();
    delete Api_;
    ::dlclose(Library_);
    Current_ = nullptr;
}

bool TLibretroCore::LoadGame(std::span<const std::uint8_t> rom) {
    if (GameLoaded_) Api_->UnloadGame();
    GameLoaded_ = false;
    Rom_.assign(rom.begin(), rom.end());
    Frame_ = {};
    Buttons_ = 0;
    const Retro::GameInfo info{nullptr, Rom_.data(), Rom_.size(), nullptr};
    GameLoaded_ = Api_->LoadGame(&info);
    if (!GameLoaded_) return false;
    // Cores choose their pixel format here or while loading, as frontends ask for this next.
    Retro::SystemAvInfo av{};
    Api_->GetSystemAvInfo(&av);
    return true;
}

void TLibretroCore::Run(int frames, std::uint16_t buttons) {
    Buttons_ = buttons;
    for (int i = 0; i < frames; ++i)
        Api_->Run();
    Buttons_ = 0;
}

std::span<const std::uint8_t> TLibretroCore::WorkRam() const {
    if (!GameLoaded_) return {};
    const auto* data = static_cast<const std::uint8_t*>(Api_->GetMemoryData(Retro::MemorySystemRam));
    return data ? std::span(data, Api_->GetMemorySize(Retro::MemorySystemRam))
                : std::span<const std::uint8_t>{};
}

std::span<const std::uint8_t> TLibretroCore::VideoRam() const {
    if (!GameLoaded_) return {};
    const auto* data = static_cast<const std::uint8_t*>(Api_->GetMemoryData(Retro::MemoryVideoRam));
    return data ? std::span(data, Api_->GetMemorySize(Retro::MemoryVideoRam))
                : std::span<const std::uint8_t>{};
}

bool TLibretroCore::Environment(unsigned command, void* data) {
    switch (command) {
    case Retro::EnvGetCanDupe:
        *static_cast<bool*>(data) = false; // every frame delivered whole
        return true;
    case Retro::EnvGetSystemDirectory:
    case Retro::EnvGetSaveDirectory:
        *static_cast<const char**>(data) = CoreDirectory;
        return true;
    case Retro::EnvSetPixelFormat: {
        const int format = *static_cast<const int*>(data);
        if (format != Retro::Pixel0rgb1555 && format != Retro::PixelXrgb8888 && format != Retro::PixelRgb565)
            return false;
        Current_->PixelFormat_ = format;
        return true;
    }
    case Retro::EnvGetLogInterface:
        static_cast<Retro::LogCallback*>(data)->Log = &CoreLog;
        return true;
    default:
        return false;
    }
}

void TLibretroCore::VideoRefresh(const void* data, unsigned width, unsigned height, std::size_t pitch) {
    if (!data || !Current_) return;
    TConsoleFrame& frame = Current_->Frame_;
    frame.Width = width;
    frame.Height = height;
    frame.Pixels.resize(static_cast<std::size_t>(width) * height);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            unsigned r = 0, g = 0, b = 0;
            if (Current_->PixelFormat_ == Retro::PixelXrgb8888) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, bytes + y * pitch + x * 4, 4);
                r = (pixel >> 19) & 0x1F;
                g = (pixel >> 11) & 0x1F;
                b = (pixel >> 3) & 0x1F;
            } else {
                std::uint16_t pixel = 0;
                std::memcpy(&pixel, bytes + y * pitch + x * 2, 2);
                const bool rgb565 = Current_->PixelFormat_ == Retro::PixelRgb565;
                r = (pixel >> (rgb565 ? 11 : 10)) & 0x1F;
                g = (pixel >> (rgb565 ? 6 : 5)) & 0x1F; // RGB565: the top 5 of green's 6 bits
                b = pixel & 0x1F;
            }
            frame.Pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint16_t>(r | g << 5 | b << 10);
        }
    }
}

std::int16_t TLibretroCore::InputState(unsigned port, unsigned device, unsigned, unsigned id) {
    if (!Current_ || port != 0 || device != Retro::DeviceJoypad || id > 15) return 0;
    return static_cast<std::int16_t>((Current_->Buttons_ >> id) & 1);
}
