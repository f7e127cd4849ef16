// The tile bank's grid after an edit, on samples/track.bmp, offscreen, with the bank's window open
// at 16 x 16 slots of 40 pixels (640 x 640). The goal: the bank is on screen again within a frame
// (16 ms) of an edit.
//
// - EditAndRepaint: a pixel of the chosen tile drawn through the document (the edit, its signals
//   and the views' refresh), then the grid repainted; each iteration sets another colour, so that
//   every one changes the tile.
// - Repaint: the grid's plain repaint, the baseline of the edit's.
// - CopyMapBaseline: copying the 1 MiB map once, the shared plain baseline of the window benchmarks.

#include "BenchWindow.h"
#include "Document.h"
#include "MapCopyBaseline.h"
#include "TileBankWindow.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <benchmark/benchmark.h>

namespace {

constexpr int SlotSide = 40;

struct TWindow : TBenchWindow {
    TWindow() : TBenchWindow("track.bmp") {
        Form->LV_Tiles->setCurrentRow(3);
        TTileBankWindow* bank = Form->TileBankWindow();
        bank->Action_TileBank->trigger();
        bank->resize(16 * SlotSide, 16 * SlotSide);
        QApplication::processEvents();
        Grid = bank->Grid;
        Grid->repaint();
    }
    TTileBankGrid* Grid = nullptr;
};

void BM_EditAndRepaint(benchmark::State& state) {
    TWindow window;
    TDocument& document = window.Form->Document();
    int index = 0;
    for (auto _ : state) {
        index = (index + 1) % 256;
        document.Commit(SetTilePixel(document.Data(), 3, 2, 5, static_cast<std::uint8_t>(index)));
        window.Grid->repaint();
    }
    state.counters["side"] = window.Grid->width();
}
BENCHMARK(BM_EditAndRepaint)->Unit(benchmark::kMicrosecond);

void BM_Repaint(benchmark::State& state) {
    TWindow window;
    for (auto _ : state)
        window.Grid->repaint();
    state.counters["side"] = window.Grid->width();
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMicrosecond);

const TMode7Data& BaselineWorkspace() {
    static const TMode7Data data;
    return data;
}

} // namespace

BENCHMARK_CAPTURE(CopyMapBaseline, map, BaselineWorkspace())->Unit(benchmark::kMicrosecond);
