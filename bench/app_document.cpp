// The work as a document, as a user feels it, on samples/track.bmp in the window offscreen. The
// goals: Ctrl+S of the 1024 x 1024 workspace within 50 ms; the recovery copy's share of the
// interface's thread under 10 ms; opening a set by name within the time of the two loads it
// replaces.
//
// - Save: File > Save (Ctrl+S) of unsaved work to a set named already: both files written, synced
//   and put in place, the title and the recovery copy brought up to date.
// - RecoveryInterfaceShare: what the interface's thread does for a recovery copy (the snapshot
//   handed to the writer); RecoveryWrite: the whole copy, written and synced by the writer, for
//   comparison.
// - OpenSetByName: a VRAM image opened by name, which brings the palette of its stem along;
//   TwoLoads: the same two files by the "VRAM" and "palette" buttons, their dialogs answered at once.
// - CopyMapBaseline: copying the 1 MiB map once, the shared plain baseline of the window benchmarks.
// The temporary folder is the system's: the syncs cost what its disk makes them cost.

#include "BenchWindow.h"
#include "MapCopyBaseline.h"
#include "Recovery.h"
#include "TempDir.h"

#include <QAction>
#include <QPushButton>
#include <benchmark/benchmark.h>
#include <stdexcept>

namespace {

struct TWorkWindow {
    TTempDir Folder;
    std::string Stem = Folder.Path("track");
    std::unique_ptr<TBenchWindow> Window;

    TWorkWindow() {
        // The recovery copies go to a folder of the run, not the user's.
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(Folder.Path("state")));
        Window = std::make_unique<TBenchWindow>("track.bmp");
        Document().OpenedSet(Stem);
    }
    TForm_Main& Form() { return *Window->Form; }
    TDocument& Document() { return Form().Document(); }
};

void BM_Save(benchmark::State& state) {
    TWorkWindow work;
    QAction* save = work.Form().Command("Action_Save");
    for (auto _ : state) {
        state.PauseTiming();
        work.Document().MarkUnsaved();
        state.ResumeTiming();
        save->trigger();
        state.PauseTiming();
        if (work.Form().HasUnsavedWork()) throw std::runtime_error("the save left the work unsaved");
        work.Document().Recovery().Flush();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecoveryInterfaceShare(benchmark::State& state) {
    TWorkWindow work;
    TRecoveryCopy& recovery = work.Document().Recovery();
    const TMode7Data& data = work.Document().Data();
    for (auto _ : state) {
        recovery.Write(data, work.Document().Picture(), work.Stem);
        state.PauseTiming();
        recovery.Flush();
        state.ResumeTiming();
    }
}
// The wait for each copy's sync is not timed, so the count is fixed rather than found from it.
BENCHMARK(BM_RecoveryInterfaceShare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(500);

void BM_RecoveryWrite(benchmark::State& state) {
    TWorkWindow work;
    TRecoveryCopy& recovery = work.Document().Recovery();
    const TMode7Data& data = work.Document().Data();
    for (auto _ : state) {
        recovery.Write(data, work.Document().Picture(), work.Stem);
        recovery.Flush();
    }
}
BENCHMARK(BM_RecoveryWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// A window with the sample saved as a set beside it.
struct TSetWindow : TWorkWindow {
    std::string VRAM = Stem + TDocument::VRAMEnding;
    std::string Palette = Stem + TDocument::PaletteEnding;
    TSetWindow() { Document().SaveSet(Stem); }
};

void BM_OpenSetByName(benchmark::State& state) {
    TSetWindow work;
    for (auto _ : state)
        if (!work.Form().OpenFile(work.VRAM)) throw std::runtime_error("the set did not open");
}
BENCHMARK(BM_OpenSetByName)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwoLoads(benchmark::State& state) {
    TSetWindow work;
    auto* vram = work.Form().findChild<QPushButton*>(QStringLiteral("Btn_LoadVRAM"));
    auto* palette = work.Form().findChild<QPushButton*>(QStringLiteral("Btn_LoadPalette"));
    if (!vram || !palette) throw std::runtime_error("no load buttons");
    std::string answer;
    const TFileDialogRunner previous = SetFileDialogRunner([&](const TFileDialogState&) {
        return TFileDialogAnswer{answer, 1};
    });
    for (auto _ : state) {
        answer = work.VRAM;
        vram->click();
        answer = work.Palette;
        palette->click();
    }
    SetFileDialogRunner(previous);
}
BENCHMARK(BM_TwoLoads)->Unit(benchmark::kMillisecond)->UseRealTime();

const TMode7Data& BaselineWorkspace() {
    static const TMode7Data data;
    return data;
}

} // namespace

BENCHMARK_CAPTURE(CopyMapBaseline, map, BaselineWorkspace())->Unit(benchmark::kMicrosecond);
