// Fits small true-colour pictures with options taken from the input (budgets, dither, alignment):
// the result must keep within its budgets, lie where it was asked to, draw the map from its own
// tiles, and come out the same on a second run (for the inputs that ask for one).

#include "FitPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

// Names the property that failed before stopping, so that a finding says what broke.
#define Require(condition)                                                                                   \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "fuzz_fit: %s does not hold\n", #condition);                                \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t Head = 6; // option and size bytes before the pixels
    if (size < Head) return 0;
    TFitOptions options;
    options.Colors = 1 + data[0];
    options.Tiles = 1 + data[1];
    options.Dither = static_cast<TDither>(data[2] % 3);
    options.Align = static_cast<TAlign>(data[5] >> 6 == 3 ? 0 : data[5] >> 6);
    options.Offset = {data[5] & 7, data[5] >> 3 & 7};
    // One thread: threads writing the same coverage counters slowed an auto-aligned fit twentyfold,
    // and the bytes do not depend on the count (a test of the fit checks that).
    options.Jobs = 1;
    TRgbaPicture picture;
    picture.Width = picture.SourceWidth = 1 + data[3] % 48;
    picture.Height = picture.SourceHeight = 1 + data[4] % 48;
    const std::span<const std::uint8_t> rest(data + Head, size - Head);
    picture.Pixels.resize(std::size_t(picture.Width) * picture.Height * 4);
    for (std::size_t i = 0; i < picture.Pixels.size(); ++i)
        picture.Pixels[i] = rest.empty() ? 0 : rest[i % rest.size()];
    // Alpha is 0 or 255 as the readers give it; a clear pixel is black.
    for (std::size_t i = 0; i < picture.Pixels.size(); i += 4) {
        picture.Pixels[i + 3] = picture.Pixels[i + 3] < 128 ? 0 : 255;
        if (picture.Pixels[i + 3] == 0) picture.Pixels[i] = picture.Pixels[i + 1] = picture.Pixels[i + 2] = 0;
    }

    const TFitResult result = FitPicture(picture, options);
    Require(result.Data != nullptr);
    const TMode7Data& fitted = *result.Data;
    Require(result.Quality.TilesUsed >= 1 && result.Quality.TilesUsed <= options.Tiles);
    Require(result.Quality.ColorsUsed >= 1 && result.Quality.ColorsUsed <= options.Colors);
    Require(result.Quality.CellErrors.size() == std::size_t(TMode7Data::CellCount));
    // Figures a report prints: never NaN; the PSNR is infinite only when nothing differs.
    Require(!std::isnan(result.Quality.Psnr) && std::isfinite(result.Quality.OklabDrift) &&
            std::isfinite(result.Quality.WorstCellRmse));
    Require(std::isinf(result.Quality.Psnr) == (result.Quality.WorstCellRmse == 0));
    Require(!result.Quality.Exact || std::isinf(result.Quality.Psnr));
    Require(result.Quality.Aligned == (options.Align != TAlign::None));
    Require(result.Quality.Offset.X >= 0 && result.Quality.Offset.X < 8 && result.Quality.Offset.Y >= 0 &&
            result.Quality.Offset.Y < 8);
    if (options.Align == TAlign::Fixed) Require(result.Quality.Offset == options.Offset);
    if (options.Align == TAlign::None) Require(result.Quality.Offset == TMapOffset{});
    for (std::uint8_t tile : fitted.Tilemap)
        Require(tile < result.Quality.TilesUsed);
    // The map shows what the tilemap and tiles draw.
    TMode7Data redrawn = fitted;
    redrawn.RenderTilemap();
    Require(std::equal(redrawn.MapPicture.Data(), redrawn.MapPicture.Data() + redrawn.MapPicture.ByteCount(),
                       fitted.MapPicture.Data()));
    // A second fit, which doubles the run, for one input in eight (chosen by the input, so that the
    // fuzzer still steers it).
    if ((data[2] & 0xE0) == 0xE0) {
        const TFitResult again = FitPicture(picture, options);
        Require(again.Data->Tilemap == fitted.Tilemap && again.Data->Tiles == fitted.Tiles &&
                again.Data->Palette == fitted.Palette);
    }
    return 0;
}
