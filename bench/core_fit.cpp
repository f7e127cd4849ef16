// Fitting beside its baselines of the same run: the fit of a 1024 x 1024 true-colour picture beside
// the exact import of a 1024 x 1024 8-bit BMP (BM_ImportPictureFromBytes); the fit on 1, 4 and all
// threads side by side (BM_FitThreads, real time); the fit's PSNR and mean CIEDE2000 beside the
// k-means baseline's and the k-means-plus-refinement baseline's on every generated test picture
// (BM_FitQuality, one run each), and beside the slow reference optimiser's (BM_FitReference, one
// run each: psnr_fit, psnr_reference and gap in dB; minutes of work, best run alone with
// --benchmark_filter=Reference). Goals: the 1024 x 1024 photograph at least 3 times faster on 4
// threads than on 1 and under 150 ms on 8 or more cores, noise under 0.5 s, a 256 x 256 picture
// faster than a 1024 x 1024 one; a picture that already fits within 3 imports; never below either
// baseline, and a gap of at most 0.15 dB on every picture.
// With TARNWICK_FIT_PICTURES=DIR set, the test pictures are also written there as PNG files, for
// timing the converter itself.

#include "BmpBuilder.h"
#include "ColourDifference.h"
#include "ConsoleColour.h"
#include "FitJobs.h"
#include "FitPicture.h"
#include "FitPictures.h"
#include "FitReference.h"
#include "FitTestOptions.h"
#include "KMeansBaseline.h"
#include "NearestTiles.h"
#include "PngBuilder.h"
#include "RefinedBaseline.h"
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

// The fit on state.range(0) threads (0: all cores) of the top-left side x side pixels of a picture.
void BM_FitThreads(benchmark::State& state, const char* name, int side) {
    const TRgbaPicture picture = Crop(MakeFitPicture(Recipe(name)), side, side);
    TFitOptions options;
    options.Jobs = static_cast<int>(state.range(0));
    TFitResult result;
    for (auto _ : state) {
        result = FitPicture(picture, options);
        benchmark::DoNotOptimize(result.Data.get());
    }
    state.counters["threads"] = FitJobs::Threads(options.Jobs);
    state.counters["psnr"] = result.Quality.Psnr;
}
BENCHMARK_CAPTURE(BM_FitThreads, photo, "photo", 1024)
    ->Arg(1)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_FitThreads, photo_256, "photo", 256)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_FitThreads, noise, "noise", 1024)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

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

// The picture as the fit shows it, three bytes a pixel; pixels an offset pushes off the map black.
std::vector<std::uint8_t> FitShown(const TFitResult& result, const TRgbaPicture& picture) {
    const TMode7Data& data = *result.Data;
    const TMapOffset offset = result.Quality.Offset;
    std::vector<std::uint8_t> shown(std::size_t(picture.Width) * picture.Height * 3, 0);
    for (int y = 0; y < picture.Height && y + offset.Y < TMode7Data::MapSide; ++y)
        for (int x = 0; x < picture.Width && x + offset.X < TMode7Data::MapSide; ++x) {
            const TColorEntry entry = data.Palette[data.MapPicture.Row(y + offset.Y)[x + offset.X]];
            std::uint8_t* out = &shown[(std::size_t(y) * picture.Width + x) * 3];
            out[0] = static_cast<std::uint8_t>(ConsoleColour::Shown(entry.Red >> 3));
            out[1] = static_cast<std::uint8_t>(ConsoleColour::Shown(entry.Green >> 3));
            out[2] = static_cast<std::uint8_t>(ConsoleColour::Shown(entry.Blue >> 3));
        }
    return shown;
}

// The fit beside both baselines, in PSNR (dB, higher is better) and mean CIEDE2000 (lower is
// better). Goals: never below either baseline in PSNR.
void BM_FitQuality(benchmark::State& state, const char* name) {
    const TRgbaPicture picture = MakeFitPicture(Recipe(name));
    TFitResult fit;
    std::vector<std::uint8_t> kmeans, refined;
    for (auto _ : state) {
        fit = FitPicture(picture, TFitOptions{});
        kmeans = KMeansBaselineShown(picture, 256, 256);
        refined = RefinedBaselineShown(picture, 256, 256);
    }
    state.counters["psnr_fit"] = fit.Quality.Psnr;
    state.counters["psnr_kmeans"] = ShownPsnr(picture, kmeans);
    state.counters["psnr_refined"] = ShownPsnr(picture, refined);
    state.counters["gain_refined"] = fit.Quality.Psnr - ShownPsnr(picture, refined);
    state.counters["de00_fit"] = MeanCiede2000(picture, FitShown(fit, picture));
    state.counters["de00_kmeans"] = MeanCiede2000(picture, kmeans);
    state.counters["de00_refined"] = MeanCiede2000(picture, refined);
    state.counters["oklab_drift"] = fit.Quality.OklabDrift;
    // Goal: 0.
    state.counters["cells_off_nearest"] = CellsOffNearestTile(*fit.Data, picture);
}

// Restarts and tile moves of the reference: five times as many changed its figures by less than
// 0.01 dB on the test set.
constexpr int ReferenceRestarts = 6;
constexpr int ReferenceSwapTrials = 48;

void BM_FitReference(benchmark::State& state, const char* name) {
    const TRgbaPicture picture = MakeFitPicture(Recipe(name));
    TFitResult fit;
    std::pair<double, std::vector<std::uint8_t>> reference;
    for (auto _ : state) {
        fit = FitPicture(picture, TFitOptions{});
        reference = ReferenceFit(picture, 256, 256, ReferenceRestarts, ReferenceSwapTrials);
    }
    state.counters["psnr_fit"] = fit.Quality.Psnr;
    state.counters["psnr_reference"] = reference.first;
    state.counters["gap"] = reference.first - fit.Quality.Psnr;
    state.counters["de00_fit"] = MeanCiede2000(picture, FitShown(fit, picture));
    state.counters["de00_reference"] = MeanCiede2000(picture, reference.second);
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
