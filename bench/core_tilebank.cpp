// The tile bank's operations on a full map (16,384 cells of random tiles) and the undo of each. The
// goal: every operation and its undo under 5 ms.
//
// - Operation/NAME: the operation alone; its undo runs outside the timing.
// - Undo/NAME: the undo alone; the operation runs again outside the timing.
// - Operation/Paste...: pixels pasted at cell (50, 50): PasteOwn a 16 x 16 block copied from the map
//   itself (every tile and colour found), PasteForeign 4 x 4 cells of random colours (every cell a
//   new tile, every colour the nearest entry), PasteNoRoom 16 x 16 such cells (past the 16 free
//   slots every cell searches the whole bank for its nearest tile).
// - CopyMapBaseline: copying the 1 MiB map once, the plain baseline.
//
// The map uses 240 slots in random order, slots 120 to 239 copies of 0 to 119 and slots 240 to 255
// unused and not clear, so that every operation has its most work to do.

#include "MapCopyBaseline.h"
#include "MapEdit.h"
#include "PixelPaste.h"
#include "TileBank.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <random>

namespace {

std::unique_ptr<TMode7Data> FullMap() {
    auto data = std::make_unique<TMode7Data>();
    std::mt19937 random(33);
    for (auto& byte : data->Tiles)
        byte = static_cast<std::uint8_t>(random() & 0xFF);
    std::memcpy(data->Tiles.data() + 120 * 64, data->Tiles.data(), 120 * 64);
    for (auto& tile : data->Tilemap)
        tile = static_cast<std::uint8_t>(random() % 240);
    data->RenderTilemap();
    return data;
}

using TOperation = TEdit (*)(TMode7Data&);

TEdit Swap(TMode7Data& d) {
    return SwapTiles(d, 3, 200);
}
TEdit Duplicate(TMode7Data& d) {
    return DuplicateTile(d, 17);
}
TEdit Unique(TMode7Data& d) {
    return MakeCellUnique(d, 64, 64);
}
TEdit Remove(TMode7Data& d) {
    return RemoveUnusedTiles(d);
}
TEdit Merge(TMode7Data& d) {
    return MergeIdenticalTiles(d);
}
TEdit Replace(TMode7Data& d) {
    return ReplaceTile(d, 5, 6);
}

TPixelBlock RandomBlock(int cells) {
    std::mt19937 random(7);
    TPixelBlock block{cells, cells, {}};
    block.Colours.resize(static_cast<std::size_t>(block.Width()) * static_cast<std::size_t>(block.Height()));
    for (auto& word : block.Colours)
        word = static_cast<std::uint16_t>(random() & 0x7FFF);
    return block;
}
TEdit PasteOwn(TMode7Data& d) {
    static const TPixelBlock block = CopyCellPixels(*FullMap(), {10, 10, 25, 25});
    return PastePixels(d, block, 50, 50).Edit;
}
TEdit PasteForeign(TMode7Data& d) {
    static const TPixelBlock block = RandomBlock(4);
    return PastePixels(d, block, 50, 50).Edit;
}
TEdit PasteNoRoom(TMode7Data& d) {
    static const TPixelBlock block = RandomBlock(16);
    return PastePixels(d, block, 50, 50).Edit;
}

void Operation(benchmark::State& state, TOperation operation) {
    const auto data = FullMap();
    for (auto _ : state) {
        const TEdit edit = operation(*data);
        state.PauseTiming();
        if (edit.Empty()) state.SkipWithError("the operation did nothing");
        UndoEdit(*data, edit);
        state.ResumeTiming();
    }
}

void Undo(benchmark::State& state, TOperation operation) {
    const auto data = FullMap();
    for (auto _ : state) {
        state.PauseTiming();
        const TEdit edit = operation(*data);
        if (edit.Empty()) state.SkipWithError("the operation did nothing");
        state.ResumeTiming();
        UndoEdit(*data, edit);
        benchmark::DoNotOptimize(data->Tilemap.data());
    }
}

#define TILE_BANK_BENCHMARKS(name)                                                                           \
    BENCHMARK_CAPTURE(Operation, name, name)->Unit(benchmark::kMicrosecond);                                 \
    BENCHMARK_CAPTURE(Undo, name, name)->Unit(benchmark::kMicrosecond)

TILE_BANK_BENCHMARKS(Swap);
TILE_BANK_BENCHMARKS(Duplicate);
TILE_BANK_BENCHMARKS(Unique);
TILE_BANK_BENCHMARKS(Remove);
TILE_BANK_BENCHMARKS(Merge);
TILE_BANK_BENCHMARKS(Replace);
// A paste's undo is far quicker than the paste, which runs again before each: a fixed count of
// them keeps the run short.
BENCHMARK_CAPTURE(Operation, PasteOwn, PasteOwn)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Undo, PasteOwn, PasteOwn)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK_CAPTURE(Operation, PasteForeign, PasteForeign)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Undo, PasteForeign, PasteForeign)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK_CAPTURE(Operation, PasteNoRoom, PasteNoRoom)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Undo, PasteNoRoom, PasteNoRoom)->Unit(benchmark::kMicrosecond)->Iterations(100);

const TMode7Data& BaselineWorkspace() {
    static const auto data = FullMap();
    return *data;
}

} // namespace

BENCHMARK_CAPTURE(CopyMapBaseline, map, BaselineWorkspace())->Unit(benchmark::kMicrosecond);
