// JPEG files that declare far more than they hold, or that are as costly as an accepted picture may
// be: each must be read or refused quickly and in little memory, whatever it declares. The files
// are written here by libjpeg-turbo's encoder, flat grey so that they stay small. Copying the 1 MiB
// map is the plain baseline of the same run. Goal: every file under 2 s and 64 MiB of heap
// (peak_MiB, over what was held before the read).
// With TARNWICK_JPEG_BOMBS=DIR set, the files are also written there, for timing the converter.

#include "Error.h"
#include "JpegBuilder.h"
#include "JpegReader.h"
#include "MapCopyBaseline.h"
#include "PeakHeap.h"
#include "RandomWorkspace.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

TJpegFile Grey(int width, int height, int orientation = 0, bool progressive = false) {
    TJpegFile jpeg;
    jpeg.Width = width;
    jpeg.Height = height;
    jpeg.Kind = TJpegFile::TKind::Grey;
    jpeg.Quality = 75;
    jpeg.Orientation = orientation;
    jpeg.Progressive = progressive;
    jpeg.Samples.assign(std::size_t(width) * height, 128);
    return jpeg;
}

struct TBomb {
    const char* Name;
    std::function<std::vector<std::uint8_t>()> Make;
};

const std::vector<TBomb>& Bombs() {
    static const std::vector<TBomb> bombs = {
        // Small files that claim the largest picture a frame header can hold.
        {"claims_65500x65500_baseline",
         [] { return jpeg_builder::WithFrameSize(BuildJpeg(Grey(64, 64)), 65500, 65500); }},
        {"claims_65500x65500_baseline_turned",
         [] { return jpeg_builder::WithFrameSize(BuildJpeg(Grey(64, 64, 6)), 65500, 65500); }},
        {"claims_65500x65500_progressive",
         [] { return jpeg_builder::WithFrameSize(BuildJpeg(Grey(64, 64, 0, true)), 65500, 65500); }},
        // Real pictures at the bounds: every row decoded (turned upside down, so the kept rows are
        // the last), and the most coefficients a file of several scans may keep.
        {"edge_16384x16000_turned", [] { return BuildJpeg(Grey(16384, 16000, 3)); }},
        {"edge_4096x6000_progressive_turned", [] { return BuildJpeg(Grey(4096, 6000, 3, true)); }},
        // Scans without end over pictures of several sizes.
        {"endless_scans_2048x2048",
         [] {
             return jpeg_builder::RepeatScans(BuildJpeg(jpeg_builder::RefinedGrey(2048, 2048)), 2, 8 << 20);
         }},
        {"endless_scans_4096x6000",
         [] {
             return jpeg_builder::RepeatScans(BuildJpeg(jpeg_builder::RefinedGrey(4096, 6000)), 2, 8 << 20);
         }},
        {"endless_scans_8x8",
         [] { return jpeg_builder::RepeatScans(BuildJpeg(jpeg_builder::RefinedGrey(8, 8)), 2, 64 << 20); }},
        {"endless_scans_64x64",
         [] { return jpeg_builder::RepeatScans(BuildJpeg(jpeg_builder::RefinedGrey(64, 64)), 2, 8 << 20); }},
    };
    return bombs;
}

void BM_CopyMap(benchmark::State& state) {
    CopyMapBaseline(state, *RandomWorkspace(1));
}
BENCHMARK(BM_CopyMap);

void BM_ReadBomb(benchmark::State& state, const TBomb& bomb) {
    const std::vector<std::uint8_t> file = bomb.Make();
    bool accepted = false;
    long long peak = 0;
    for (auto _ : state) {
        const long long before = HeapHeldNow();
        ResetHeapPeak();
        try {
            accepted = !ReadJpegRgba(file).Pixels.empty();
        } catch (const TError&) {
            accepted = false;
        }
        peak = std::max(peak, HeapPeak() - before);
    }
    state.counters["file_MiB"] = static_cast<double>(file.size()) / (1 << 20);
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["accepted"] = accepted ? 1 : 0;
}

void WriteBombs() {
    const char* dir = std::getenv("TARNWICK_JPEG_BOMBS");
    if (!dir) return;
    for (const TBomb& bomb : Bombs()) {
        const std::vector<std::uint8_t> bytes = bomb.Make();
        std::ofstream(std::string(dir) + "/" + bomb.Name + ".jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

const bool Registered = [] {
    WriteBombs();
    for (const TBomb& bomb : Bombs())
        benchmark::RegisterBenchmark((std::string("BM_ReadBomb/") + bomb.Name).c_str(), BM_ReadBomb, bomb)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    return true;
}();

} // namespace
