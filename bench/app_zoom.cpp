// The map view magnified, on samples/overflow.bmp, offscreen at the window's design size, scrolled to
// the middle of the map. The goal: a repaint of the visible area at 800% costs at most twice the
// same repaint at 100%, because only the exposed part is ever converted, whatever the magnified
// size.
//
// - Repaint/step: the visible part of the map view painted at once; step 2 is 100% (the baseline),
//   0 is 25%, 3 is 200%, 7 is 800%.
// - RepaintWithGrid/step: the same with the grid of cells on (drawn from 100%).
// - CopyMapBaseline: copying the 1 MiB map once, the shared plain baseline of the window benchmarks.
//
// The counter "allocs" counts heap allocations per iteration, the toolkit's included.

#include "BenchWindow.h"
#include "ImageControl.h"
#include "MallocCounter.h"
#include "MapCopyBaseline.h"

#include <QAction>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

struct TWindow : TBenchWindow {
    TWindow(int step, bool grid) : TBenchWindow("overflow.bmp") {
        Form->SetZoomStep(step, QPoint());
        Form->Action_Grid->setChecked(grid);
        QScrollBar* horizontal = Form->ScrollBox->horizontalScrollBar();
        QScrollBar* vertical = Form->ScrollBox->verticalScrollBar();
        horizontal->setValue(horizontal->maximum() / 2);
        vertical->setValue(vertical->maximum() / 2);
        QApplication::processEvents();
        Form->Image_Tilemap->repaint(); // the first paint allocates the zoom buffer
    }
};

void Repaint(benchmark::State& state, bool grid) {
    TWindow window(static_cast<int>(state.range(0)), grid);
    const long long before = HeapAllocations();
    for (auto _ : state)
        window.Form->Image_Tilemap->repaint();
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(HeapAllocations() - before),
                                                  benchmark::Counter::kAvgIterations);
}

void BM_Repaint(benchmark::State& state) {
    Repaint(state, false);
}
BENCHMARK(BM_Repaint)->ArgName("step")->Arg(2)->Arg(0)->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond);

void BM_RepaintWithGrid(benchmark::State& state) {
    Repaint(state, true);
}
BENCHMARK(BM_RepaintWithGrid)->ArgName("step")->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond);

const TMode7Data& BaselineWorkspace() {
    static const TMode7Data data;
    return data;
}

} // namespace

BENCHMARK_CAPTURE(CopyMapBaseline, map, BaselineWorkspace())->Unit(benchmark::kMicrosecond);
