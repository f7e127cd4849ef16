// Painting the map with the brush, on samples/track.bmp, offscreen at the window's design size. The
// goal: one mouse move that paints 64 cells is on screen within a frame (16 ms), with the map at
// 400% and the Mode 7 preview open.
//
// - BrushMove/step: one move of the held brush across 64 cells of a row (the edit, the views'
//   refresh, the preview's new frame), then the repaint of the map view and of the preview; step 5
//   is 400%, step 2 is 100%. Each iteration paints with another tile, so that every cell changes;
//   the counter "cells" is the size of the stroke's step (65: the pressed cell and the 64 passed).
// - Repaint/step: the map view's plain repaint at that zoom, the baseline of the brush's.
// - CopyMapBaseline: copying the 1 MiB map once, the shared plain baseline of the window benchmarks.

#include "BenchWindow.h"
#include "ImageControl.h"
#include "MapCopyBaseline.h"
#include "MapEditor.h"
#include "UForm_Preview.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

struct TWindow : TBenchWindow {
    explicit TWindow(int step) : TBenchWindow("track.bmp") {
        Form->Action_Preview->trigger();
        Form->SetZoomStep(step, QPoint());
        QScrollBar* horizontal = Form->ScrollBox->horizontalScrollBar();
        QScrollBar* vertical = Form->ScrollBox->verticalScrollBar();
        horizontal->setValue(horizontal->maximum() / 2);
        vertical->setValue(vertical->maximum() / 2);
        Form->Editor()->ChooseTool(TToolKind::Brush);
        QApplication::processEvents();
        Form->Image_Tilemap->repaint();
    }
    // A mouse event on the map at the middle of a cell.
    void Send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, int column, int row) {
        const TZoom zoom = Form->Zoom();
        const QPointF at(zoom.ToView(column * 8 + 4), zoom.ToView(row * 8 + 4));
        QMouseEvent event(type, at, Form->Image_Tilemap->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(Form->Image_Tilemap, &event);
    }
};

void BM_BrushMove(benchmark::State& state) {
    TWindow window(static_cast<int>(state.range(0)));
    int tile = 0;
    int cells = 0;
    constexpr int row = 64;
    for (auto _ : state) {
        state.PauseTiming();
        tile = (tile + 1) % 200;
        window.Form->LV_Tiles->setCurrentRow(tile);
        window.Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 31, row);
        state.ResumeTiming();
        // From cell 31 to 95: the 64 cells right of the press change.
        window.Send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 95, row);
        window.Form->Image_Tilemap->repaint();
        window.Form->Preview()->Image_Preview->repaint();
        state.PauseTiming();
        window.Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, 95, row);
        const TEdit* stroke = window.Form->Editor()->History().NextUndo();
        cells = stroke ? stroke->CellCount() : 0;
        state.ResumeTiming();
    }
    // The stroke's cells, the pressed one with the 64 of the move: a check that it painted.
    state.counters["cells"] = cells;
}
BENCHMARK(BM_BrushMove)->ArgName("step")->Arg(5)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_Repaint(benchmark::State& state) {
    TWindow window(static_cast<int>(state.range(0)));
    for (auto _ : state)
        window.Form->Image_Tilemap->repaint();
}
BENCHMARK(BM_Repaint)->ArgName("step")->Arg(5)->Arg(2)->Unit(benchmark::kMicrosecond);

const TMode7Data& BaselineWorkspace() {
    static const TMode7Data data;
    return data;
}

} // namespace

BENCHMARK_CAPTURE(CopyMapBaseline, map, BaselineWorkspace())->Unit(benchmark::kMicrosecond);
