// Edits of the workspace and their undo history. The goals: undoing a flood fill of all 16,384
// cells takes under 5 ms; 10,000 steps of a long day's work stay under 64 MiB.
//
// - UndoFloodFillWholeMap: undo of a fill that changed every cell (the map redrawn cell by cell),
//   each iteration filling again outside the timing.
// - FloodFillWholeMap: the fill itself.
// - BrushStroke64: 64 cells along a diagonal stroke set to a tile, as one mouse move at most does.
// - HistoryOfTenThousandStrokes: the undo history after 10,000 brush strokes, each of 16 cells made
//   by four mouse moves that join into one step: what the history counts against its bound
//   ("MiB") and what the heap really holds for it ("heap_MiB"), with the steps kept ("steps").
// - HistoryOfTenThousandFills: 10,000 fills of the whole map, far beyond the bound: the history
//   drops its oldest steps and stays under 64 MiB (the same counters); the time is per fill.
// - CopyMapBaseline: copying the 1 MiB map once, the plain baseline.

#include "EditHistory.h"
#include "MapCopyBaseline.h"
#include "MapEdit.h"
#include "PeakHeap.h"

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

void ReportHistory(benchmark::State& state, const TEditHistory& history, long long heapBefore) {
    constexpr double MiB = 1024.0 * 1024.0;
    state.counters["MiB"] = static_cast<double>(history.Bytes()) / MiB;
    state.counters["heap_MiB"] = static_cast<double>(HeapHeldNow() - heapBefore) / MiB;
    state.counters["steps"] = history.Count();
}

void BM_HistoryOfTenThousandStrokes(benchmark::State& state) {
    for (auto _ : state) {
        TMode7Data data;
        const long long before = HeapHeldNow();
        TEditHistory history;
        for (int step = 0; step < 10000; ++step) {
            const std::vector<TCellPosition> cells = Stroke(16, step);
            const auto tile = static_cast<std::uint8_t>(step % 255 + 1);
            for (int move = 0; move < 4; ++move)
                history.Push(
                    SetCells(data, std::span(cells).subspan(static_cast<std::size_t>(move) * 4, 4), tile),
                    step);
        }
        ReportHistory(state, history, before);
    }
}
BENCHMARK(BM_HistoryOfTenThousandStrokes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HistoryOfTenThousandFills(benchmark::State& state) {
    TMode7Data data;
    const long long before = HeapHeldNow();
    TEditHistory history;
    int step = 0;
    for (auto _ : state) {
        ++step;
        history.Push(FloodFillCells(data, 64, 64, static_cast<std::uint8_t>(step % 255 + 1)), step);
    }
    ReportHistory(state, history, before);
}
BENCHMARK(BM_HistoryOfTenThousandFills)->Unit(benchmark::kMicrosecond)->Iterations(10000);

const TMode7Data& BaselineWorkspace() {
    static const TMode7Data data;
    return data;
}

} // namespace

BENCHMARK_CAPTURE(CopyMapBaseline, map, BaselineWorkspace())->Unit(benchmark::kMicrosecond);
