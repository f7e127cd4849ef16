// PNG files that declare far more than they hold, or that are as costly as an accepted picture may
// be: each must be accepted or refused quickly and in little memory, whatever it declares. The files
// are generated here, all their pixels zero, so that deflate packs them a thousand to one: up to
// 8 GiB of scanlines make files of up to 8 MB, the size of the worst files seen. Copying the 1 MiB
// map is the plain baseline of the same run. Goal: every file under 2 s and 64 MiB of heap
// (peak_MiB, over what was held before the read).
// With TARNWICK_PNG_BOMBS=DIR set, the files are also written there, for timing the converter.

#include "Error.h"
#include "MapCopyBaseline.h"
#include "PeakHeap.h"
#include "PngBuilder.h"
#include "PngReader.h"
#include "RandomWorkspace.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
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
    {"plain_262144x1024_rgba8", 262144, 1024, false, 6, 8, false},
    {"interlaced_262144x1024_rgb8", 262144, 1024, true, 2, 8, false},
    {"plain_30000x30000_grey8", 30000, 30000, false, 0, 8, false},
    {"interlaced_8192x8192_rgb8", 8192, 8192, true, 2, 8, false},
    {"interlaced_2048x16384_palette8", 2048, 16384, true, 3, 8, true},
    // The costliest of each kind that is still decoded: just under MaxPngDecodeBytes.
    {"edge_interlaced_262144x682_palette8", 262144, 682, true, 3, 8, true},
    {"edge_interlaced_8192x41462_palette8", 8192, 41462, true, 3, 8, true},
    {"edge_interlaced_262144x962_palette1", 262144, 962, true, 3, 1, true},
    {"edge_interlaced_8192x8996_rgb8", 8192, 8996, true, 2, 8, false},
    {"edge_interlaced_4096x13406_rgba16", 4096, 13406, true, 6, 16, false},
    {"edge_interlaced_8192x11816_grey1", 8192, 11816, true, 0, 1, false},
    {"edge_plain_40310x1024_rgb8", 40310, 1024, false, 2, 8, false},
    {"edge_plain_51756x1024_grey1", 51756, 1024, false, 0, 1, false},
    {"edge_plain_174677x1024_palette8", 174677, 1024, false, 3, 8, true},
};

// The bytes of every scanline of the picture (each pass in turn when interlaced), filter byte
// included, up to a bound that keeps the files at a few MB.
std::uint64_t ScanlineBytes(const TBomb& bomb) {
    constexpr std::uint64_t Bound = std::uint64_t{8} << 30;
    const int channels = png_builder::Channels(bomb.ColorType);
    const auto rowBytes = [&](std::uint64_t pixels) {
        return 1 + (pixels * channels * bomb.BitDepth + 7) / 8;
    };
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

// Deflates bytes with flush and appends what comes out.
void Deflate(z_stream& stream, std::vector<std::uint8_t>& bytes, int flush, std::vector<std::uint8_t>& out) {
    stream.next_in = bytes.data();
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::vector<std::uint8_t> piece(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 64);
    do {
        stream.next_out = piece.data();
        stream.avail_out = static_cast<uInt>(piece.size());
        deflate(&stream, flush);
        out.insert(out.end(), piece.data(), piece.data() + (piece.size() - stream.avail_out));
    } while (stream.avail_out == 0);
}

// Zero bytes deflated without deflating them all: a full flush leaves the compressor as it began,
// so every whole mebibyte of zeros after the first comes out as the same bytes, which are repeated.
// The checksum of count zeros is worked out, as the stream has seen only part of them.
std::vector<std::uint8_t> DeflatedZeros(std::uint64_t count) {
    constexpr std::size_t Piece = std::size_t{1} << 20;
    z_stream stream{};
    deflateInit(&stream, 9);
    std::vector<std::uint8_t> zeros(Piece, 0);
    std::vector<std::uint8_t> out;
    const std::uint64_t pieces = count / Piece;
    if (pieces > 0) Deflate(stream, zeros, Z_FULL_FLUSH, out);
    if (pieces > 1) {
        std::vector<std::uint8_t> again;
        Deflate(stream, zeros, Z_FULL_FLUSH, again);
        for (std::uint64_t i = 1; i < pieces; ++i)
            out.insert(out.end(), again.begin(), again.end());
    }
    zeros.resize(static_cast<std::size_t>(count % Piece));
    Deflate(stream, zeros, Z_FINISH, out);
    deflateEnd(&stream);
    // Adler-32 of zeros: the first sum stays 1, the second adds 1 a byte.
    const std::uint32_t adler = static_cast<std::uint32_t>(count % 65521) << 16 | 1;
    for (int i = 0; i < 4; ++i)
        out[out.size() - 4 + i] = static_cast<std::uint8_t>(adler >> (24 - 8 * i));
    return out;
}

std::vector<std::uint8_t> BombFile(const TBomb& bomb) {
    using namespace png_builder;
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutU32(header, bomb.Width);
    PutU32(header, bomb.Height);
    header.insert(header.end(),
                  {bomb.BitDepth, bomb.ColorType, 0, 0, static_cast<std::uint8_t>(bomb.Interlaced)});
    PutChunk(out, "IHDR", header);
    if (bomb.ColorType == 3) PutChunk(out, "PLTE", {0, 0, 0, 255, 255, 255});
    const std::vector<std::uint8_t> data = DeflatedZeros(ScanlineBytes(bomb));
    // Image data in chunks of 1 MiB, as encoders write it.
    for (std::size_t at = 0; at < data.size(); at += 1 << 20)
        PutChunk(out, "IDAT",
                 std::vector<std::uint8_t>(data.begin() + at,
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
                                          png_builder::Channels(bomb.ColorType) * bomb.BitDepth,
                                          bomb.Indexed ? 0 : 8)) /
        (1 << 20);
}

void WriteBombs() {
    const char* dir = std::getenv("TARNWICK_PNG_BOMBS");
    if (!dir) return;
    for (const TBomb& bomb : Bombs) {
        const std::vector<std::uint8_t> bytes = BombFile(bomb);
        std::ofstream(std::string(dir) + "/" + bomb.Name + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

const bool Registered = [] {
    WriteBombs();
    for (const TBomb& bomb : Bombs)
        benchmark::RegisterBenchmark((std::string("BM_ReadBomb/") + bomb.Name).c_str(), BM_ReadBomb, bomb)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    return true;
}();

} // namespace
