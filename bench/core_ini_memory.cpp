// The most heap a settings load holds at once, as a multiple of the file's size, beside the plain
// decode of the same bytes (the least any loader holds: the file and its text). Counters:
//   peak_per_file_byte   heap held at the peak, over the file's size, the file's own bytes included
// The goal is about 3 for LoadFromFile: a user can put anything into that file, and it is read
// before the window shows.

#include "PeakHeap.h"
#include "SettingsText.h"
#include "TempDir.h"
#include "Text.h"
#include "UINI.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

enum TContent { ProgramLines, AccentedLines, RandomBytes };

Bytes Content(TContent content, int lines) {
    if (content != RandomBytes) return SettingsFile(lines, 1, content == AccentedLines);
    // Anything a user may copy into the file: as many bytes as the program-like lines would take.
    Bytes bytes(SettingsFile(lines, 1).size());
    std::mt19937 random(7);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(random() % 255 + 1); // no NUL, which would end the text
    return bytes;
}

void ReportPeak(benchmark::State& state, long long before, std::size_t fileSize) {
    state.counters["peak_per_file_byte"] =
        static_cast<double>(HeapPeak() - before) / static_cast<double>(fileSize);
    state.counters["file_MiB"] = static_cast<double>(fileSize) / (1024.0 * 1024.0);
}

// The baseline: the file's bytes and their decoded text, nothing more.
void Baseline_Decode(benchmark::State& state) {
    const Bytes file = Content(static_cast<TContent>(state.range(0)), static_cast<int>(state.range(1)));
    long long before = 0;
    for (auto _ : state) {
        before = HeapHeldNow();
        ResetHeapPeak();
        Bytes copy = file; // the file as a load holds it
        benchmark::DoNotOptimize(DecodeText(copy).size());
    }
    ReportPeak(state, before, file.size());
}

void LoadFromFile(benchmark::State& state) {
    const Bytes file = Content(static_cast<TContent>(state.range(0)), static_cast<int>(state.range(1)));
    TTempDir dir;
    const std::string path = dir.Write("tarnwick.ini", file);
    long long before = 0;
    for (auto _ : state) {
        TINI ini;
        before = HeapHeldNow();
        ResetHeapPeak();
        ini.LoadFromFile(path);
        benchmark::DoNotOptimize(ini.SectionNames().Count());
    }
    ReportPeak(state, before, file.size());
}

void LoadFromBytes(benchmark::State& state) {
    const Bytes file = Content(static_cast<TContent>(state.range(0)), static_cast<int>(state.range(1)));
    long long before = 0;
    for (auto _ : state) {
        TINI ini;
        Bytes copy = file; // counted like the file a load reads
        before = HeapHeldNow() - static_cast<long long>(copy.capacity());
        ResetHeapPeak();
        ini.LoadFromBytes(copy);
        benchmark::DoNotOptimize(ini.SectionNames().Count());
    }
    ReportPeak(state, before, file.size());
}

// Arguments: content, then entries (about 55 bytes each: 200,000 make 11 MB).
void Cases(benchmark::internal::Benchmark* bench) {
    for (int content : {ProgramLines, AccentedLines, RandomBytes})
        bench->Args({content, 200000});
    bench->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(Baseline_Decode)->Apply(Cases);
BENCHMARK(LoadFromFile)->Apply(Cases);
BENCHMARK(LoadFromBytes)->Apply(Cases);

} // namespace
