// Pointer moves over the map view: a drag that scrolls on every move, and hovering that looks up
// the tile under the pointer. Each iteration is a thousand moves delivered as mouse events.
//
// Baselines in the same run: the same events delivered to a plain widget and to the map view
// outside the map (the cost of delivery alone), the same scroll-bar changes and list operations
// made directly (the toolkit work that the handlers must do), and copying the 1 MiB map once (the
// least a redraw would cost). The counter "allocs/move" counts heap allocations per move, the
// toolkit's included: a handler that allocates shows as more than delivery plus toolkit work.

#include "BenchWindow.h"
#include "ImageControl.h"
#include "UForm_Main.h"
#include "UINI.h"
#include "UShared.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {
std::atomic<long long> Allocations{0};
}

void* operator new(std::size_t size) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int MovesPerIteration = 1000;

// The program's window as start-up makes it, with distinct tiles in neighbouring cells, so that
// every hover step changes the item.
struct TWindow : TBenchWindow {
    TWindow() {
        for (std::size_t i = 0; i < Form->Data.Tilemap.size(); ++i)
            Form->Data.Tilemap[i] = static_cast<std::uint8_t>(i % 256);
    }
};

void Send(QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint local) {
    QMouseEvent event(type, QPointF(local), QPointF(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void ReportAllocations(benchmark::State& state, long long before) {
    const double moves = static_cast<double>(state.iterations()) * MovesPerIteration;
    state.counters["allocs/move"] = static_cast<double>(Allocations.load() - before) / moves;
    state.SetItemsProcessed(state.iterations() * MovesPerIteration);
}

// A thousand moves per iteration to target, the pointer at pointAt(i) in target's coordinates.
template <class TPointAt>
void RunMoves(benchmark::State& state, QWidget* target, Qt::MouseButtons held, TPointAt pointAt) {
    const long long before = Allocations.load();
    for (auto _ : state)
        for (int i = 0; i < MovesPerIteration; ++i)
            Send(target, QEvent::MouseMove, Qt::NoButton, held, pointAt(i));
    ReportAllocations(state, before);
}

void BM_Baseline_EventsToPlainWidget(benchmark::State& state) {
    BenchApplication();
    QWidget plain;
    plain.setMouseTracking(true);
    plain.resize(640, 480);
    plain.show();
    QApplication::processEvents();
    RunMoves(state, &plain, Qt::NoButton, [](int i) { return QPoint(100 + i % 200, 100); });
}
BENCHMARK(BM_Baseline_EventsToPlainWidget);

// Moves that land outside the map: the handler returns at once, so this is what delivering a
// move to the map view costs before any work of ours.
void BM_Baseline_EventsOutsideMap(benchmark::State& state) {
    TWindow window;
    RunMoves(state, window.Form->Image_Tilemap, Qt::NoButton,
             [](int i) { return QPoint(5000 + i % 200, 5000); });
}
BENCHMARK(BM_Baseline_EventsOutsideMap);

// The scroll-bar changes of a drag, without the events and the handler.
void BM_Baseline_ScrollDirectly(benchmark::State& state) {
    TWindow window;
    QScrollBar* horizontal = window.Form->ScrollBox->horizontalScrollBar();
    QScrollBar* vertical = window.Form->ScrollBox->verticalScrollBar();
    const long long before = Allocations.load();
    for (auto _ : state)
        for (int i = 0; i < MovesPerIteration; ++i) {
            horizontal->setValue(i % 200);
            vertical->setValue(i % 150);
        }
    ReportAllocations(state, before);
}
BENCHMARK(BM_Baseline_ScrollDirectly);

// The list operations of a hover that changes the item, without the events and the handler.
void BM_Baseline_SelectDirectly(benchmark::State& state) {
    TWindow window;
    QListWidget* list = window.Form->LV_Tiles;
    const long long before = Allocations.load();
    for (auto _ : state)
        for (int i = 0; i < MovesPerIteration; ++i) {
            QListWidgetItem* item = list->item(i % 128);
            list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
            list->scrollToItem(item, QAbstractItemView::EnsureVisible);
        }
    ReportAllocations(state, before);
}
BENCHMARK(BM_Baseline_SelectDirectly);

void BM_Baseline_CopyMap(benchmark::State& state) {
    std::vector<std::uint8_t> from(1024 * 1024, 1), to(1024 * 1024);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_CopyMap);

// A drag back and forth: every move scrolls both ways.
void BM_DragMoves(benchmark::State& state) {
    TWindow window;
    QWidget* view = window.Form->Image_Tilemap;
    Send(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(300, 300));
    QScrollArea* scrollBox = window.Form->ScrollBox;
    RunMoves(state, view, Qt::LeftButton, [scrollBox](int i) {
        // The pointer at a place of the visible area; the view gets it in map coordinates.
        const QPoint scroll(scrollBox->horizontalScrollBar()->value(),
                            scrollBox->verticalScrollBar()->value());
        return QPoint(300 - i % 200, 300 - i % 150) + scroll;
    });
    Send(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(300, 300));
}
BENCHMARK(BM_DragMoves);

// Hovering within one cell: the item is already current and selected.
void BM_HoverSameTile(benchmark::State& state) {
    TWindow window;
    RunMoves(state, window.Form->Image_Tilemap, Qt::NoButton,
             [](int i) { return QPoint(80 + i % 8, 40 + i % 8); });
}
BENCHMARK(BM_HoverSameTile);

// Hovering along a row of cells with different tiles: every move changes the item.
void BM_HoverChangingTile(benchmark::State& state) {
    TWindow window;
    RunMoves(state, window.Form->Image_Tilemap, Qt::NoButton,
             [](int i) { return QPoint((i % 128) * 8 + 3, 3); });
}
BENCHMARK(BM_HoverChangingTile);

} // namespace
