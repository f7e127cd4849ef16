// Picture import and tile reduction beside their baselines of the same run: the reduction beside the
// plain linear scan over the stored tiles, the import of a 1024 x 1024 8-bit picture beside copying
// its 1 MiB of pixels (BM_CopyMap). Goals: the reduction of 16,384 distinct cells at least 20 times
// faster than the scan, the import within 10 map copies, and the import from a file as flat in the
// file's size as in the number of distinct cells.

#include "BmpBuilder.h"
#include "CellContents.h"
#include "MapCopyBaseline.h"
#include "TempDir.h"
#include "TileReduction.h"
#include "UMode7Data.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

enum class TMap { OneTile, Tiles256, Distinct };

std::unique_ptr<TMode7Data> MapOf(TMap kind) {
    auto data = std::make_unique<TMode7Data>();
    DrawCellContents(data->MapPicture, [kind](int column, int row) {
        switch (kind) {
        case TMap::OneTile:
            return 0;
        case TMap::Tiles256:
            return (row * 128 + column) * 97 % 256;
        case TMap::Distinct:
            break;
        }
        return row * 128 + column;
    });
    return data;
}

void BM_CopyMap(benchmark::State& state) {
    CopyMapBaseline(state, *MapOf(TMap::Distinct));
}
BENCHMARK(BM_CopyMap);

template <typename Reduce> void RunReduction(benchmark::State& state, TMap kind, Reduce reduce) {
    auto data = MapOf(kind);
    for (auto _ : state) {
        reduce(*data);
        benchmark::DoNotOptimize(data->Tilemap.data());
        benchmark::ClobberMemory();
    }
    state.counters["tiles"] = data->TileCount;
}

void BM_ReduceToTiles(benchmark::State& state, TMap kind) {
    RunReduction(state, kind, [](TMode7Data& data) { data.ReduceToTiles(); });
}
void BM_ReduceByLinearScan(benchmark::State& state, TMap kind) {
    RunReduction(state, kind, [](TMode7Data& data) { ReduceToTilesByLinearScan(data); });
}
BENCHMARK_CAPTURE(BM_ReduceToTiles, one_tile, TMap::OneTile);
BENCHMARK_CAPTURE(BM_ReduceByLinearScan, one_tile, TMap::OneTile);
BENCHMARK_CAPTURE(BM_ReduceToTiles, tiles_256, TMap::Tiles256);
BENCHMARK_CAPTURE(BM_ReduceByLinearScan, tiles_256, TMap::Tiles256);
BENCHMARK_CAPTURE(BM_ReduceToTiles, distinct_16384, TMap::Distinct);
BENCHMARK_CAPTURE(BM_ReduceByLinearScan, distinct_16384, TMap::Distinct);

// A bottom-up 1024 x 1024 picture with 256 distinct colours, either of 256 tiles or of noise (every
// cell distinct, the reduction's worst case).
std::vector<std::uint8_t> Picture(TMap kind) {
    TBmpFile bmp;
    bmp.Width = TMode7Data::MapSide;
    bmp.Height = TMode7Data::MapSide;
    for (int i = 0; i < 256; ++i)
        bmp.Colors.push_back(BmpColor(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                      static_cast<std::uint8_t>(i / 3)));
    const auto source = MapOf(kind);
    std::mt19937 random(42);
    bmp.Pixels.assign(source->MapPicture.Data(), source->MapPicture.Data() + source->MapPicture.ByteCount());
    if (kind == TMap::Distinct) {
        for (std::uint8_t& pixel : bmp.Pixels)
            pixel = static_cast<std::uint8_t>(random());
    }
    return BuildBmp(bmp);
}

void BM_ImportPictureFromBytes(benchmark::State& state, TMap kind) {
    const std::vector<std::uint8_t> file = Picture(kind);
    auto data = std::make_unique<TMode7Data>();
    for (auto _ : state) {
        if (data->ImportPictureFromBytes(file) != TLoadResult::Done) state.SkipWithError("picture refused");
        benchmark::ClobberMemory();
    }
    state.counters["tiles"] = data->TileCount;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data->MapPicture.ByteCount()));
}
BENCHMARK_CAPTURE(BM_ImportPictureFromBytes, tiles_256, TMap::Tiles256);
BENCHMARK_CAPTURE(BM_ImportPictureFromBytes, noise, TMap::Distinct);

// The import as the converter and the window run it: from a file, read by offset. A picture of
// 4096 x 4096 costs what the 1024 x 1024 one costs, and so does a small picture followed by a hole
// of 1 GiB (a sparse file) what the small picture costs.
enum class TFile { Map, Wide, SmallWithHole, Small };

void BM_ImportPictureFile(benchmark::State& state, TFile kind) {
    const TTempDir folder;
    TBmpFile bmp;
    bmp.Width = kind == TFile::Wide ? 4096 : kind == TFile::Map ? 1024 : 16;
    bmp.Height = bmp.Width;
    for (int i = 0; i < 256; ++i)
        bmp.Colors.push_back(BmpColor(static_cast<std::uint8_t>(i), 7, static_cast<std::uint8_t>(i / 2)));
    bmp.Pixels.resize(static_cast<std::size_t>(bmp.Width) * static_cast<std::size_t>(bmp.Height));
    for (std::size_t i = 0; i < bmp.Pixels.size(); ++i)
        bmp.Pixels[i] = static_cast<std::uint8_t>(i / 8 % 200 + i / 8192 % 3);
    const std::vector<std::uint8_t> bytes = BuildBmp(bmp);
    const std::string path = folder.Write("picture.bmp", bytes);
    if (kind == TFile::SmallWithHole &&
        ::truncate(path.c_str(), static_cast<off_t>(bytes.size()) + (off_t{1} << 30)) != 0)
        state.SkipWithError("no sparse file here");
    auto data = std::make_unique<TMode7Data>();
    for (auto _ : state) {
        if (data->ImportPicture(path) != TLoadResult::Done) state.SkipWithError("picture refused");
        benchmark::ClobberMemory();
    }
    state.counters["tiles"] = data->TileCount;
}
BENCHMARK_CAPTURE(BM_ImportPictureFile, map_1024, TFile::Map);
BENCHMARK_CAPTURE(BM_ImportPictureFile, wide_4096, TFile::Wide);
BENCHMARK_CAPTURE(BM_ImportPictureFile, small_16, TFile::Small);
BENCHMARK_CAPTURE(BM_ImportPictureFile, small_16_then_1_GiB_hole, TFile::SmallWithHole);

} // namespace
