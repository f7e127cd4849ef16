// PNG files that declare far more than they hold, or that are as costly as an accepted picture may
// be: each must be accepted or refused quickly and in little memory, whatever it declares. The files
// are generated here, all their pixels zero, so that deflate packs them a thousand to one; copying
// the 1 MiB map is the plain baseline of the same run. Goal: every file under 2 s and 64 MiB of heap
// (peak_MiB, over what was held before the read).

#include "Error.h"
#include "MapCopyBaseline.h"
#include "PeakHeap.h"
#include "PngBuilder.h"
#include "PngReader.h"
#include "RandomWorkspace.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

struct TBomb {
    const char* Name;
    std::uint32_t Width, Height;
    bool Interlaced;
    std::uint8_t ColorType, BitDepth;
    bool Indexed; // read as a palette picture (convert) rather than in true colour (fit)
};

constexpr TBomb Bombs[] = {
    {"interlaced_4096x524288_rgb8", 4096, 524288, true, 2, 8, false},
    {"plain_4096x524288_rgb8", 4096, 524288, false, 2, 8, false},
    {"interlaced_1x1073741824_grey1", 1, 1u << 30, true, 0, 1, false},
    {"plain_1x1073741824_grey1", 1, 1u << 30, false, 0, 1, false},
    {"plain_262144x1024_grey1", 262144, 1024, false, 0, 1, false},
    {"plain_262144x1024_palette8", 262144, 1024, false, 3, 8, true},
    {"interlaced_262144x1024_palette8", 262144, 1024, true, 3, 8, true},
    {"plain_30000x30000_grey8", 30000, 30000, false, 0, 8, false},
    {"interlaced_8192x8192_rgb8", 8192, 8192, true, 2, 8, false},
    {"interlaced_2048x16384_palette8", 2048, 16384, true, 3, 8, true},
};

// The bytes of every scanline of the picture (each pass in turn when interlaced), filter byte
// included, up to a bound that keeps the files at a few MB.
std::uint64_t ScanlineBytes(const TBomb& bomb) {
    constexpr std::uint64_t Bound = std::uint64_t{256} << 20;
    const int channels = png_builder::Channels(bomb.ColorType);
    const auto rowBytes = [&](std::uint64_t pixels) { return 1 + (pixels * channels * bomb.BitDepth + 7) / 8; };
    if (!bomb.Interlaced) return std::min(Bound, rowBytes(bomb.Width) * bomb.Height);
    struct TPass {
        std::uint32_t X0, Y0, DX, DY;
    };
    constexpr TPass Adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::uint64_t total = 0;
    for (const TPass& pass : Adam7) {
        if (bomb.Width <= pass.X0 || bomb.Height <= pass.Y0) continue;
        total += rowBytes((bomb.Width - pass.X0 + pass.DX - 1) / pass.DX) *
                 ((bomb.Height - pass.Y0 + pass.DY - 1) / pass.DY);
    }
    return std::min(Bound, total);
}

// Zero bytes deflated without ever holding them all.
std::vector<std::uint8_t> DeflatedZeros(std::uint64_t count) {
    z_stream stream{};
    deflateInit(&stream, 9);
    std::vector<std::uint8_t> zeros(1 << 20, 0);
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> piece(1 << 16);
    std::uint64_t left = count;
    int flush = Z_NO_FLUSH;
    do {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        if (stream.avail_in == 0) {
            stream.next_in = zeros.data();
            stream.avail_in = static_cast<uInt>(take);
            left -= take;
        }
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_out = piece.data();
        stream.avail_out = static_cast<uInt>(piece.size());
        deflate(&stream, flush);
        out.insert(out.end(), piece.data(), piece.data() + (piece.size() - stream.avail_out));
    } while (!(flush == Z_FINISH && stream.avail_out != 0));
    deflateEnd(&stream);
    return out;
}

std::vector<std::uint8_t> BombFile(const TBomb& bomb) {
    using namespace png_builder;
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutU32(header, bomb.Width);
    PutU32(header, bomb.Height);
    header.insert(header.end(), {bomb.BitDepth, bomb.ColorType, 0, 0, static_cast<std::uint8_t>(bomb.Interlaced)});
    PutChunk(out, "IHDR", header);
    if (bomb.ColorType == 3) PutChunk(out, "PLTE", {0, 0, 0, 255, 255, 255});
    const std::vector<std::uint8_t> data = DeflatedZeros(ScanlineBytes(bomb));
    // Image data in chunks of 1 MiB, as encoders write it.
    for (std::size_t at = 0; at < data.size(); at += 1 << 20)
        PutChunk(out, "IDAT", std::vector<std::uint8_t>(data.begin() + at,
                                                         data.begin() + std::min(data.size(), at + (1 << 20))));
    PutChunk(out, "IEND", {});
    return out;
}

void BM_CopyMap(benchmark::State& state) {
    CopyMapBaseline(state, *RandomWorkspace(1));
}
BENCHMARK(BM_CopyMap);

void BM_ReadBomb(benchmark::State& state, const TBomb& bomb) {
    const std::vector<std::uint8_t> file = BombFile(bomb);
    bool accepted = false;
    long long peak = 0;
    for (auto _ : state) {
        const long long before = HeapHeldNow();
        ResetHeapPeak();
        try {
            if (bomb.Indexed) {
                TIndexedPng png;
                accepted = ReadIndexedPng(file, png);
            } else {
                accepted = !ReadPngRgba(file).Pixels.empty();
            }
        } catch (const TError&) {
            accepted = false;
        }
        peak = std::max(peak, HeapPeak() - before);
    }
    state.counters["file_MiB"] = static_cast<double>(file.size()) / (1 << 20);
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["accepted"] = accepted ? 1 : 0;
    state.counters["cost_MiB"] =
        static_cast<double>(PngDecodeCost(bomb.Width, bomb.Height, bomb.Interlaced,
                                          png_builder::Channels(bomb.ColorType) * bomb.BitDepth, bomb.Indexed ? 0 : 8)) /
        (1 << 20);
}

const bool Registered = [] {
    for (const TBomb& bomb : Bombs)
        benchmark::RegisterBenchmark((std::string("BM_ReadBomb/") + bomb.Name).c_str(), BM_ReadBomb, bomb)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    return true;
}();

} // namespace
