// The window's refresh and the program's start.
//
// - RebuildTileList: the 256 thumbnails drawn anew.
// - RefreshViews after a palette load: the map and the swatch recoloured by their colour tables
//   (no pixel rewritten) plus the thumbnails; with and without painting the visible map.
// - LoadPicture: the "picture" command after its dialog: the sample imported from its file and
//   the views brought up to date.
// - Start: from the process start to its window shown, offscreen. The program catches SIGTERM
//   from the moment its window is shown and the file it was given is loaded, which is what is
//   waited for. picture=1 starts it with the sample, which should cost at most 1.5 times a plain
//   start plus LoadPicture.
//
// Baselines in the same run: copying the 1 MiB map once (the least a pixel rewrite would cost),
// and starting /bin/true (the cost of a process start alone).

#include "BenchWindow.h"
#include "ImageControl.h"
#include "UForm_Main.h"
#include "UINI.h"
#include "UShared.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScrollArea>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

TPalette Palette(int seed) {
    TPalette palette{};
    for (int n = 0; n < 256; ++n)
        palette[static_cast<std::size_t>(n)] = {static_cast<std::uint8_t>(n + seed),
                                                static_cast<std::uint8_t>(n * 3),
                                                static_cast<std::uint8_t>(255 - n), 0};
    return palette;
}

void FillTiles(TMode7Data& data) {
    for (std::size_t i = 0; i < data.Tiles.size(); ++i)
        data.Tiles[i] = static_cast<std::uint8_t>(i * 7 + i / 64);
}

void BM_Baseline_CopyMap(benchmark::State& state) {
    std::vector<std::uint8_t> from(1024 * 1024, 1);
    std::vector<std::uint8_t> to(1024 * 1024);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_CopyMap);

void BM_RebuildTileList(benchmark::State& state) {
    TBenchWindow window;
    FillTiles(window.Form->Data);
    for (auto _ : state)
        window.Form->RebuildTileList();
}
BENCHMARK(BM_RebuildTileList)->Unit(benchmark::kMicrosecond);

void BM_LoadPicture(benchmark::State& state) {
    TBenchWindow window;
    const std::string path = std::string(TARNWICK_SAMPLES_DIR) + "/track.bmp";
    for (auto _ : state) {
        if (window.Form->Data.ImportPicture(path) != TLoadResult::Done) state.SkipWithError("refused");
        window.Form->RefreshViews(true);
    }
}
BENCHMARK(BM_LoadPicture)->Unit(benchmark::kMicrosecond);

// A new palette shown: thumbnails=1 is what the palette load asks for, thumbnails=0 the
// recolouring alone (as after a tilemap load); painted=1 adds the repaint of the whole window.
void BM_RefreshViews(benchmark::State& state) {
    const bool thumbnails = state.range(0) != 0;
    const bool painted = state.range(1) != 0;
    TBenchWindow window;
    FillTiles(window.Form->Data);
    const TPalette palettes[2] = {Palette(0), Palette(1)};
    int turn = 0;
    for (auto _ : state) {
        window.Form->Data.Palette = palettes[turn ^= 1];
        window.Form->RefreshViews(thumbnails);
        if (painted) window.Form->repaint();
    }
}
BENCHMARK(BM_RefreshViews)
    ->ArgNames({"thumbnails", "painted"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

bool CatchesSigterm(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

void BM_Baseline_StartTrue(benchmark::State& state) {
    BenchApplication();
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("/bin/true"), {});
        process.waitForFinished();
    }
}
BENCHMARK(BM_Baseline_StartTrue)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartToWindowShown(benchmark::State& state) {
    BenchApplication();
    QStringList parameters;
    if (state.range(0) != 0) parameters << QStringLiteral(TARNWICK_SAMPLES_DIR "/track.bmp");
    const std::string folder = "/tmp/tarnwick-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const QString program = QString::fromStdString(folder + "/tarnwick");
    QFile::remove(program);
    QFile::copy(QStringLiteral(TARNWICK_APP_PATH), program);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        const auto started = std::chrono::steady_clock::now();
        process.start(program, parameters);
        process.waitForStarted();
        while (process.state() == QProcess::Running && !CatchesSigterm(process.processId()))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto shown = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(shown - started).count());
        kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StartToWindowShown)
    ->ArgNames({"picture"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

// A settings file at the bounds of what start-up reads: shape 0 spreads 1 MiB over the most
// sections (1,000), shape 1 puts it all into one section, shape 2 is 1,000 sections behind as many
// empty headers as fit. Counters: the start's peak memory (MiB) and the file's size.
std::string SettingsAtTheBound(int shape) {
    const std::size_t size = TINI::MaxFileBytes;
    std::string text;
    const auto fill = [&](const std::string& header, std::size_t until) {
        text += header;
        for (int i = 0; text.size() + 40 < until; ++i)
            text += "Entry" + std::to_string(i) + "=some remembered value\r\n";
    };
    if (shape == 1) {
        fill("[Fill]\r\n", size);
        return text;
    }
    if (shape == 2)
        for (int i = 0; text.size() < size / 2; ++i)
            text += "[Empty" + std::to_string(i) + "]\n";
    const std::size_t start = text.size();
    for (std::size_t k = 0; k < TINI::MaxSections; ++k)
        fill("[Section" + std::to_string(k) + "]\r\n", start + (size - start) * (k + 1) / TINI::MaxSections);
    return text;
}

double PeakMiB(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void BM_StartWithSettingsAtTheBound(benchmark::State& state) {
    BenchApplication();
    const std::string folder = "/tmp/tarnwick-bench-ini-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const QString program = QString::fromStdString(folder + "/tarnwick");
    QFile::remove(program);
    QFile::copy(QStringLiteral(TARNWICK_APP_PATH), program);
    const std::string settings = SettingsAtTheBound(static_cast<int>(state.range(0)));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    double peak = 0;
    for (auto _ : state) {
        // Written anew each time: the program writes its store back when it ends.
        std::ofstream(folder + "/tarnwick.ini", std::ios::binary) << settings;
        QProcess process;
        process.setProcessEnvironment(environment);
        const auto started = std::chrono::steady_clock::now();
        process.start(program, {});
        process.waitForStarted();
        while (process.state() == QProcess::Running && !CatchesSigterm(process.processId()))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto shown = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(shown - started).count());
        peak = std::max(peak, PeakMiB(process.processId()));
        kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished();
    }
    state.counters["peak_MiB"] = peak;
    state.counters["file_KiB"] = static_cast<double>(settings.size()) / 1024.0;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StartWithSettingsAtTheBound)
    ->ArgNames({"shape"})
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

} // namespace
