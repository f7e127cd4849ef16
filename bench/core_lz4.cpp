// Packing both planes as LZ4 blocks at liblz4's highest level (convert --compress lz4), beside the
// plain convert of the same picture (import and VRAM image) in the same run. Goal: both planes
// under 50 ms, for the sample, a fitted photograph, the least compressible planes (random) and the
// most (all zero).

#include "FitPicture.h"
#include "FitPictures.h"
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
    std::size_t map = 0, tiles = 0;
    for (auto _ : state) {
        map = CompressLz4Block(data.Tilemap).size();
        tiles = CompressLz4Block(data.Tiles).size();
        benchmark::DoNotOptimize(map + tiles);
    }
    state.counters["map_bytes"] = static_cast<double>(map);
    state.counters["tiles_bytes"] = static_cast<double>(tiles);
}

void BM_CompressPlanesSample(benchmark::State& state) {
    TMode7Data data;
    if (data.ImportPicture(Sample) != TLoadResult::Done) state.SkipWithError("the sample does not import");
    CompressPlanes(state, data);
}
BENCHMARK(BM_CompressPlanesSample)->Unit(benchmark::kMillisecond);

// A fitted 1024 x 1024 photograph: 256 tiles of shading in a tilemap with little repetition.
void BM_CompressPlanesPhotograph(benchmark::State& state) {
    const TFitResult fitted = FitPicture(MakeFitPicture(FitPictureSet().front()), TFitOptions{});
    CompressPlanes(state, *fitted.Data);
}
BENCHMARK(BM_CompressPlanesPhotograph)->Unit(benchmark::kMillisecond);

void BM_CompressPlanesRandom(benchmark::State& state) {
    CompressPlanes(state, *RandomWorkspace(31));
}
BENCHMARK(BM_CompressPlanesRandom)->Unit(benchmark::kMillisecond);

void BM_CompressPlanesZero(benchmark::State& state) {
    CompressPlanes(state, *std::make_unique<TMode7Data>());
}
BENCHMARK(BM_CompressPlanesZero)->Unit(benchmark::kMillisecond);

} // namespace
