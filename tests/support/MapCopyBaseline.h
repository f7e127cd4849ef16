#pragma once

#include "UMode7Data.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

// The plain baseline of the map benchmarks: copying the 1 MiB map picture once. Register it in
// each benchmark program so that its figures are ratios against the same machine and moment:
//   BENCHMARK_CAPTURE(CopyMapBaseline, map, *workspace);
inline void CopyMapBaseline(benchmark::State& state, const TMode7Data& data) {
    std::vector<std::uint8_t> to(data.MapPicture.ByteCount());
    for (auto _ : state) {
        std::memcpy(to.data(), data.MapPicture.Data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(to.size()));
}
