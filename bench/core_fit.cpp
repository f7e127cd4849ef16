// Fitting beside its baselines of the same run: the fit of a 1024 x 1024 true-colour picture beside
// the exact import of a 1024 x 1024 8-bit BMP (BM_ImportPictureFromBytes), and the fit's PSNR beside
// the k-means baseline's on every generated test picture (BM_FitQuality, one run each: counters
// psnr_fit, psnr_baseline and gain in dB), and beside the slow reference optimiser's
// (BM_FitReference, one run each: psnr_fit, psnr_reference and gap in dB; minutes of work, best
// run alone with --benchmark_filter=Reference). Goals: the whole fit under 1 s, a
// picture that already fits within 3 imports, a gain of at least 1 dB on average and never below
// 0, a gap of at most 0.15 dB on every picture.
// With TARNWICK_FIT_PICTURES=DIR set, the test pictures are also written there as PNG files, for
// timing the converter itself.

#include "BmpBuilder.h"
#include "FitPicture.h"
#include "FitPictures.h"
#include "FitReference.h"
#include "KMeansBaseline.h"
#include "PngBuilder.h"
#include "UMode7Data.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>

namespace {

std::vector<std::uint8_t> IndexedBmp1024() {
    TBmpFile bmp;
    bmp.Width = 1024;
    bmp.Height = 1024;
    for (int i = 0; i < 256; ++i)
        bmp.Colors.push_back(BmpColor(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7),
                                      static_cast<std::uint8_t>(i * 13)));
    bmp.Pixels.resize(1024 * 1024);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            bmp.Pixels[y * 1024 + x] = static_cast<std::uint8_t>((x / 8 * 3 + y / 8 * 5 + (x ^ y)) & 0xFF);
    return BuildBmp(bmp);
}

void BM_ImportPictureFromBytes(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = IndexedBmp1024();
    auto data = std::make_unique<TMode7Data>();
    for (auto _ : state) {
        data->ImportPictureFromBytes(bytes);
        benchmark::DoNotOptimize(data->Tilemap.data());
    }
}
BENCHMARK(BM_ImportPictureFromBytes)->Unit(benchmark::kMillisecond);

const TFitPictureRecipe& Recipe(const char* name) {
    for (const TFitPictureRecipe& recipe : FitPictureSet())
        if (std::string(recipe.Name) == name) return recipe;
    std::abort();
}

void BM_FitPicture(benchmark::State& state, const char* name) {
    const TRgbaPicture picture = MakeFitPicture(Recipe(name));
    TFitResult result;
    for (auto _ : state) {
        result = FitPicture(picture, TFitOptions{});
        benchmark::DoNotOptimize(result.Data.get());
    }
    state.counters["psnr"] = result.Quality.Psnr;
    state.counters["oklab_drift"] = result.Quality.OklabDrift;
}
BENCHMARK_CAPTURE(BM_FitPicture, photo, "photo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FitPicture, noise, "noise")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FitPicture, painted_grass, "painted_grass")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FitPicture, pixel_art, "pixel_art")->Unit(benchmark::kMillisecond);

// --align auto beside the same fit at the top-left: on art drawn on a 32-pixel grid shifted by
// (4, 4) the goal is at least 3 dB better; on a photograph, where all 64 placements tie, it shows
// the cost of the placements fitted. Goal: under 4 s.
void BM_FitAlignAuto(benchmark::State& state, const char* name) {
    const TRgbaPicture picture = MakeFitPicture(Recipe(name));
    TFitOptions options;
    options.Align = TAlign::Auto;
    TFitResult result;
    for (auto _ : state) {
        result = FitPicture(picture, options);
        benchmark::DoNotOptimize(result.Data.get());
    }
    const double topLeft = FitPicture(picture, TFitOptions{}).Quality.Psnr;
    state.counters["psnr_auto"] = result.Quality.Psnr;
    state.counters["psnr_top_left"] = topLeft;
    state.counters["gain"] = result.Quality.Psnr - topLeft;
    state.counters["offset_x"] = result.Quality.Offset.X;
    state.counters["offset_y"] = result.Quality.Offset.Y;
}
BENCHMARK_CAPTURE(BM_FitAlignAuto, grid32_shifted, "grid32_shifted")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_FitAlignAuto, photo, "photo")->Unit(benchmark::kMillisecond)->Iterations(1);

// The exact import's picture as true colour: it already fits, so the fit is lossless.
void BM_FitAlreadyFits(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = IndexedBmp1024();
    for (auto _ : state) {
        TFitResult result = FitPictureFile(bytes, TFitOptions{});
        benchmark::DoNotOptimize(result.Data.get());
    }
}
BENCHMARK(BM_FitAlreadyFits)->Unit(benchmark::kMillisecond);

void BM_FitQuality(benchmark::State& state, const char* name) {
    const TRgbaPicture picture = MakeFitPicture(Recipe(name));
    double fit = 0, baseline = 0;
    for (auto _ : state) {
        fit = FitPicture(picture, TFitOptions{}).Quality.Psnr;
        baseline = KMeansBaselinePsnr(picture, 256, 256);
    }
    state.counters["psnr_fit"] = fit;
    state.counters["psnr_baseline"] = baseline;
    state.counters["gain"] = fit - baseline;
}

// Restarts and tile moves of the reference: five times as many changed its figures by less than
// 0.01 dB on the test set.
constexpr int ReferenceRestarts = 6;
constexpr int ReferenceSwapTrials = 48;

void BM_FitReference(benchmark::State& state, const char* name) {
    const TRgbaPicture picture = MakeFitPicture(Recipe(name));
    double fit = 0, reference = 0;
    for (auto _ : state) {
        fit = FitPicture(picture, TFitOptions{}).Quality.Psnr;
        reference = ReferenceFitPsnr(picture, 256, 256, ReferenceRestarts, ReferenceSwapTrials);
    }
    state.counters["psnr_fit"] = fit;
    state.counters["psnr_reference"] = reference;
    state.counters["gap"] = reference - fit;
}

void WritePictures() {
    const char* dir = std::getenv("TARNWICK_FIT_PICTURES");
    if (!dir) return;
    for (const TFitPictureRecipe& recipe : FitPictureSet()) {
        const std::vector<std::uint8_t> bytes = EncodeRgbaPng(MakeFitPicture(recipe));
        std::ofstream(std::string(dir) + "/" + recipe.Name + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

const bool Registered = [] {
    WritePictures();
    for (const TFitPictureRecipe& recipe : FitPictureSet())
        benchmark::RegisterBenchmark((std::string("BM_FitQuality/") + recipe.Name).c_str(), BM_FitQuality,
                                     recipe.Name)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    for (const TFitPictureRecipe& recipe : FitPictureSet())
        benchmark::RegisterBenchmark((std::string("BM_FitReference/") + recipe.Name).c_str(), BM_FitReference,
                                     recipe.Name)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
