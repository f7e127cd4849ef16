#include "FitPicture.h"

#include "FitJobs.h"
#include "FitLossless.h"
#include "FitLossy.h"
#include "FitPlacement.h"
#include "FitProgress.h"
#include "FitQuality.h"

#include <algorithm>
#include <mutex>
#include <numeric>

namespace {

// The fit of the picture at one offset: the picture as it is when it fits the budgets, else the
// lossy fit.
TFitResult FitAt(const TRgbaPicture& picture, const TFitOptions& budgets, TMapOffset offset,
                 const TFitControl& control) {
    // Clear pixels take an entry of their own, colour 0, only where the budget leaves room for
    // a colour beside it: in one colour they are black, as the fill around the picture is.
    const TLaid laid = LayPicture(picture, offset, budgets.Colors > 1);
    TFitResult result;
    const std::vector<std::uint16_t> keys = LaidKeys(laid);
    std::vector<std::uint16_t> distinct = DistinctKeys(keys);
    result.Data = LosslessFit(laid, keys, distinct, budgets);
    FitStep(control, 5);
    if (!result.Data) result.Data = FitLossy(laid, budgets, control, std::move(distinct));
    result.Quality = MeasureFit(*result.Data, picture, offset);
    result.Quality.Aligned = budgets.Align != TAlign::None;
    result.Quality.Offset = offset;
    return result;
}

} // namespace

TFitResult FitPicture(const TRgbaPicture& picture, const TFitOptions& options, const TFitControl& control) {
    TFitOptions budgets = options;
    budgets.Colors = std::clamp(budgets.Colors, 1, 256);
    budgets.Tiles = std::clamp(budgets.Tiles, 1, 256);
    FitStep(control, 0);
    if (budgets.Align != TAlign::Auto) {
        const TMapOffset offset =
            budgets.Align == TAlign::Fixed
                ? TMapOffset{std::clamp(budgets.Offset.X, 0, 7), std::clamp(budgets.Offset.Y, 0, 7)}
                : TMapOffset{};
        TFitResult result = FitAt(picture, budgets, offset, control);
        FitStep(control, 100);
        return result;
    }
    // The candidate placements are fitted side by side, each on its share of the threads.
    const std::vector<TMapOffset> placements = AlignCandidates(picture);
    const int count = static_cast<int>(placements.size());
    const int threads = FitJobs::Threads(budgets.Jobs);
    TFitOptions each = budgets;
    each.Jobs = std::max(1, threads / count);
    std::vector<TFitResult> results(count);
    std::mutex progressLock;
    std::vector<int> progress(count, 0);
    int reported = 0;
    FitJobs::For(std::min(threads, count), count, 1, [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            // Progress is the mean of the fits', never going back.
            TFitControl part;
            part.Cancelled = control.Cancelled;
            if (control.Progress)
                part.Progress = [&, i](int percent) {
                    const std::lock_guard lock(progressLock);
                    progress[i] = percent;
                    const int mean = std::accumulate(progress.begin(), progress.end(), 0) / count;
                    if (mean > reported) control.Progress(reported = mean);
                };
            results[i] = FitAt(picture, each, placements[i], part);
        }
    });
    std::vector<double> psnrs(count);
    for (int i = 0; i < count; ++i)
        psnrs[i] = results[i].Quality.Psnr;
    TFitResult best = std::move(results[ChosenPlacement(picture, psnrs)]);
    FitStep(control, 100);
    return best;
}
