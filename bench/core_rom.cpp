// tarnwick-cli rom's work: import a 1024 x 1024 picture and build the ROM with 64 heading tables,
// beside copying the finished ROM's bytes as the plain baseline of the same run. Goals: under
// 100 ms and 16 MiB. The heap's peak is counted (bytes held above what the run started with), so
// that the memory figure does not depend on the machine's page cache.

#include "BmpBuilder.h"
#include "PeakHeap.h"
#include "RomImage.h"
#include "UMode7Data.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>

namespace {

// 1024 x 1024 at 8 bits, 200 distinct cells spread over the map, as a track picture is.
std::vector<std::uint8_t> TrackPicture() {
    TBmpFile bmp;
    bmp.Width = 1024;
    bmp.Height = 1024;
    for (int i = 0; i < 256; ++i)
        bmp.Colors.push_back(BmpColor(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                      static_cast<std::uint8_t>(i * 7)));
    std::mt19937 random(21);
    std::vector<std::array<std::uint8_t, 64>> cells(200);
    for (auto& cell : cells)
        for (auto& pixel : cell)
            pixel = static_cast<std::uint8_t>(random() & 0xFF);
    bmp.Pixels.resize(1024 * 1024);
    for (int cy = 0; cy < 128; ++cy)
        for (int cx = 0; cx < 128; ++cx) {
            const auto& cell = cells[random() % cells.size()];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    bmp.Pixels[(cy * 8 + y) * 1024 + cx * 8 + x] = cell[y * 8 + x];
        }
    return BuildBmp(bmp);
}

void BM_CopyRomBytes(benchmark::State& state) {
    std::vector<std::uint8_t> from(256 * 1024, 7), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyRomBytes);

void BM_PictureToRom(benchmark::State& state) {
    if (!RomProgramAvailable()) {
        state.SkipWithError("this build has no console program");
        return;
    }
    const std::vector<std::uint8_t> picture = TrackPicture();
    TRomOptions options;
    options.Headings = static_cast<int>(state.range(0));
    options.Camera.Angle = 30;
    long long peak = 0;
    for (auto _ : state) {
        const long long before = HeapHeldNow();
        ResetHeapPeak();
        auto data = std::make_unique<TMode7Data>();
        data->ImportPictureFromBytes(picture);
        const TRom rom = BuildRom(*data, options);
        benchmark::DoNotOptimize(rom.Bytes.data());
        peak = std::max(peak, HeapPeak() - before);
    }
    state.counters["heap_peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PictureToRom)->ArgName("headings")->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace
