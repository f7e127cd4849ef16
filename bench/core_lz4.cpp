// Packing both planes as LZ4 blocks at liblz4's highest level (convert --compress lz4), beside the
// plain convert of the same picture (import and VRAM image) in the same run. Goal: both planes
// under 50 ms, for the sample, the least compressible planes (random) and the most (all zero).

#include "Lz4Block.h"
#include "Mode7Formats.h"
#include "RandomWorkspace.h"
#include "UMode7Data.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

const std::string Sample = TARNWICK_SAMPLES_DIR "/track.bmp";

void BM_PlainConvertSample(benchmark::State& state) {
    for (auto _ : state) {
        TMode7Data data;
        if (data.ImportPicture(Sample) != TLoadResult::Done)
            state.SkipWithError("the sample does not import");
        benchmark::DoNotOptimize(EncodeVRAM(data.Tilemap, data.Tiles));
    }
}
BENCHMARK(BM_PlainConvertSample)->Unit(benchmark::kMillisecond);

void CompressPlanes(benchmark::State& state, const TMode7Data& data) {
    std::size_t packed = 0;
    for (auto _ : state) {
        packed = CompressLz4Block(data.Tilemap).size() + CompressLz4Block(data.Tiles).size();
        benchmark::DoNotOptimize(packed);
    }
    state.counters["packed_bytes"] = static_cast<double>(packed);
}

void BM_CompressPlanesSample(benchmark::State& state) {
    TMode7Data data;
    if (data.ImportPicture(Sample) != TLoadResult::Done) state.SkipWithError("the sample does not import");
    CompressPlanes(state, data);
}
BENCHMARK(BM_CompressPlanesSample)->Unit(benchmark::kMillisecond);

void BM_CompressPlanesRandom(benchmark::State& state) {
    CompressPlanes(state, *RandomWorkspace(31));
}
BENCHMARK(BM_CompressPlanesRandom)->Unit(benchmark::kMillisecond);

void BM_CompressPlanesZero(benchmark::State& state) {
    CompressPlanes(state, *std::make_unique<TMode7Data>());
}
BENCHMARK(BM_CompressPlanesZero)->Unit(benchmark::kMillisecond);

} // namespace
