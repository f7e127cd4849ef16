// Tiled maps of the whole 128 x 128 cells, read and written in memory, beside the import of the same
// map as a picture (what convert does with the PNG that render writes). The goal: reading and
// writing a 128 x 128 Tiled map each under 20 ms.
//
// - WriteTiledMap: the map as .tmx text and its tileset PNG.
// - ReadOwnTiledMap: our own map read back slot for slot.
// - ReadForeignTiledMap: the same map with a tileset that is not ours, reduced like a picture.
// - ReadTrueColourTiledMap: the same with a true-colour tileset, whose colours are gathered first.
// - ConvertSameMapAsPicture: the map as a palette PNG, imported as convert imports it.
// - CopyMapBaseline: copying the 1 MiB map once, the plain baseline.

#include "MapCopyBaseline.h"
#include "PngBuilder.h"
#include "PngReader.h"
#include "PngWriter.h"
#include "RandomWorkspace.h"
#include "TiledMap.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

const TMode7Data& Workspace() {
    static const auto data = [] {
        auto d = RandomWorkspace(33);
        d->ApplyPalette(d->MapPicture);
        return d;
    }();
    return *data;
}

struct TFiles {
    std::vector<std::uint8_t> Map;
    std::vector<std::uint8_t> Tileset;
};

TFiles Exported(bool foreign, bool trueColour) {
    TTiledExport files = ExportTiledMap(Workspace(), "bank.png");
    if (foreign) {
        std::string map(files.Map.begin(), files.Map.end());
        map.replace(map.find("value=\"true\""), 12, "value=\"no\"");
        files.Map.assign(map.begin(), map.end());
    }
    if (trueColour) {
        const TRgbaPicture rgba = ReadPngRgba(std::span(files.Tileset));
        files.Tileset = EncodeRgbaPng(rgba);
    }
    return {files.Map, files.Tileset};
}

void Read(benchmark::State& state, bool foreign, bool trueColour) {
    const TFiles files = Exported(foreign, trueColour);
    TMode7Data data;
    for (auto _ : state) {
        ImportTiledMap(data, files.Map, [&](const std::string&) { return files.Tileset; });
        benchmark::DoNotOptimize(data.Tilemap.data());
    }
}

void BM_WriteTiledMap(benchmark::State& state) {
    for (auto _ : state) {
        TTiledExport files = ExportTiledMap(Workspace(), "bank.png");
        benchmark::DoNotOptimize(files.Map.data());
    }
}
BENCHMARK(BM_WriteTiledMap)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, ReadOwnTiledMap, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, ReadForeignTiledMap, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, ReadTrueColourTiledMap, true, true)->Unit(benchmark::kMillisecond);

void BM_ConvertSameMapAsPicture(benchmark::State& state) {
    const std::vector<std::uint8_t> png = EncodePng8(Workspace().MapPicture);
    TMode7Data data;
    for (auto _ : state) {
        TMemorySource source(png);
        data.ImportExactPicture(source);
        benchmark::DoNotOptimize(data.Tilemap.data());
    }
}
BENCHMARK(BM_ConvertSameMapAsPicture)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_CAPTURE(CopyMapBaseline, map, Workspace())->Unit(benchmark::kMicrosecond);
