// What loading and saving a large settings file costs. Baselines in the same run: copying the file's
// bytes, and decoding and splitting its text (work every loader must do). The replay writes the same
// lines entry by entry through WriteEntry, which scans the section for every line: the cost the
// indexed loader avoids.

#include "SettingsText.h"
#include "Text.h"
#include "UINI.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Baseline_CopyBytes(benchmark::State& state) {
    Bytes file = SettingsFile(static_cast<int>(state.range(0)), 1);
    Bytes copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void Baseline_DecodeAndSplit(benchmark::State& state) {
    Bytes file = SettingsFile(static_cast<int>(state.range(0)), 1);
    for (auto _ : state) {
        std::string text = DecodeText(file);
        benchmark::DoNotOptimize(SplitLines(text).size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void LoadFromBytes(benchmark::State& state) {
    Bytes file = SettingsFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        TINI ini;
        ini.LoadFromBytes(file);
        benchmark::DoNotOptimize(ini.SectionNames().Count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void ReplayThroughWriteEntry(benchmark::State& state) {
    Bytes file = SettingsFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        TINI ini;
        LoadByWritingEntries(ini, file);
        benchmark::DoNotOptimize(ini.SectionNames().Count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void SaveToBytes(benchmark::State& state) {
    TINI ini;
    ini.LoadFromBytes(SettingsFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.SaveToBytes().size());
}

// The window's close handler: 21 writes into a section that already holds them, as its last lines.
void StoreTwentyOneEntries(benchmark::State& state) {
    int lines = static_cast<int>(state.range(0));
    TINI ini;
    ini.LoadFromBytes(SettingsFile(lines, 1));
    ini.SelectSection("Section_0");
    for (auto _ : state) {
        for (int i = lines - 21; i < lines; ++i)
            ini.WriteEntry("Dlg_Entry" + std::to_string(i) + ".InitialDir", "/home/user");
    }
}

BENCHMARK(Baseline_CopyBytes)->Arg(5000);
BENCHMARK(Baseline_DecodeAndSplit)->Arg(5000);
BENCHMARK(LoadFromBytes)->Args({21, 1})->Args({5000, 1})->Args({5000, 50})->Args({50000, 1});
BENCHMARK(ReplayThroughWriteEntry)->Args({5000, 1})->Args({5000, 50})->Unit(benchmark::kMillisecond);
BENCHMARK(SaveToBytes)->Args({5000, 1});
BENCHMARK(StoreTwentyOneEntries)->Arg(21)->Arg(5000);

} // namespace
