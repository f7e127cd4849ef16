// Edits of the workspace. The goal: undoing a flood fill of all 16,384 cells takes under 5 ms.
//
// - UndoFloodFillWholeMap: undo of a fill that changed every cell (the map redrawn cell by cell),
//   each iteration filling again outside the timing.
// - FloodFillWholeMap: the fill itself.
// - BrushStroke64: 64 cells along a diagonal stroke set to a tile, as one mouse move at most does.
// - HistoryOfTenThousandStrokes: the undo history's memory after 10,000 strokes of 16 cells each
//   (counter "MiB"), against the bound of 64 MiB.
// - CopyMapBaseline: copying the 1 MiB map once, the plain baseline.

#include "MapCopyBaseline.h"
#include "MapEdit.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

void BM_UndoFloodFillWholeMap(benchmark::State& state) {
    TMode7Data data;
    for (auto _ : state) {
        state.PauseTiming();
        const TEdit edit = FloodFillCells(data, 64, 64, 1);
        state.ResumeTiming();
        UndoEdit(data, edit);
        benchmark::DoNotOptimize(data.MapPicture.Row(0));
    }
}
BENCHMARK(BM_UndoFloodFillWholeMap)->Unit(benchmark::kMicrosecond);

void BM_FloodFillWholeMap(benchmark::State& state) {
    TMode7Data data;
    std::uint8_t tile = 0;
    for (auto _ : state) {
        tile = static_cast<std::uint8_t>(tile + 1);
        const TEdit edit = FloodFillCells(data, 64, 64, tile);
        benchmark::DoNotOptimize(edit.Cells.data());
    }
}
BENCHMARK(BM_FloodFillWholeMap)->Unit(benchmark::kMicrosecond);

std::vector<TCellPosition> Stroke(int length, int offset) {
    std::vector<TCellPosition> cells;
    for (int i = 0; i < length; ++i)
        cells.push_back({(i + offset) % TMode7Data::MapCells, i});
    return cells;
}

void BM_BrushStroke64(benchmark::State& state) {
    TMode7Data data;
    const std::vector<TCellPosition> cells = Stroke(64, 0);
    std::uint8_t tile = 0;
    for (auto _ : state) {
        tile = static_cast<std::uint8_t>(tile + 1);
        const TEdit edit = SetCells(data, cells, tile);
        benchmark::DoNotOptimize(edit.Cells.data());
    }
}
BENCHMARK(BM_BrushStroke64)->Unit(benchmark::kMicrosecond);

void BM_HistoryOfTenThousandStrokes(benchmark::State& state) {
    for (auto _ : state) {
        TMode7Data data;
        std::vector<TEdit> history;
        history.reserve(10000);
        std::size_t bytes = 0;
        for (int step = 0; step < 10000; ++step) {
            const std::vector<TCellPosition> cells = Stroke(16, step);
            TEdit edit = SetCells(data, cells, static_cast<std::uint8_t>(step % 255 + 1));
            edit.Cells.shrink_to_fit();
            bytes += edit.Bytes();
            history.push_back(std::move(edit));
        }
        state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_HistoryOfTenThousandStrokes)->Unit(benchmark::kMillisecond)->Iterations(1);

const TMode7Data& BaselineWorkspace() {
    static const TMode7Data data;
    return data;
}

} // namespace

BENCHMARK_CAPTURE(CopyMapBaseline, map, BaselineWorkspace())->Unit(benchmark::kMicrosecond);
