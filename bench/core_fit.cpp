// Fitting beside its baselines of the same run: the fit of a 1024 x 1024 true-colour picture beside
// the exact import of a 1024 x 1024 8-bit BMP (BM_ImportPictureFromBytes), and the fit's PSNR beside
// the k-means baseline's on every generated test picture (BM_FitQuality, one run each: counters
// psnr_fit, psnr_baseline and gain in dB). Goals: the whole fit under 1 s, a picture that already
// fits within 3 imports, a gain of at least 1 dB on average and never below 0.
// With TARNWICK_FIT_PICTURES=DIR set, the test pictures are also written there as PNG files, for
// timing the converter itself.

#include "BmpBuilder.h"
#include "FitPicture.h"
#include "FitPictures.h"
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
}
BENCHMARK_CAPTURE(BM_FitPicture, photo, "photo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FitPicture, noise, "noise")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FitPicture, painted_grass, "painted_grass")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FitPicture, pixel_art, "pixel_art")->Unit(benchmark::kMillisecond);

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
    return true;
}();

} // namespace
