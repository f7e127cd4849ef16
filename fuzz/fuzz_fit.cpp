// Fits small true-colour pictures with options taken from the input: the result must keep within
// its budgets, draw the map from its own tiles, and come out the same on a second run.

#include "FitPicture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    TFitOptions options;
    options.Colors = 1 + data[0];
    options.Tiles = 1 + data[1];
    options.Dither = static_cast<TDither>(data[2] % 3);
    TRgbaPicture picture;
    picture.Width = picture.SourceWidth = 1 + data[3] % 48;
    picture.Height = picture.SourceHeight = 1 + data[4] % 48;
    const std::span<const std::uint8_t> rest(data + 5, size - 5);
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
    for (std::uint8_t tile : fitted.Tilemap)
        Require(tile < result.Quality.TilesUsed);
    // The map shows what the tilemap and tiles draw.
    TMode7Data redrawn = fitted;
    redrawn.RenderTilemap();
    Require(std::equal(redrawn.MapPicture.Data(), redrawn.MapPicture.Data() + redrawn.MapPicture.ByteCount(),
                       fitted.MapPicture.Data()));
    const TFitResult again = FitPicture(picture, options);
    Require(again.Data->Tilemap == fitted.Tilemap && again.Data->Tiles == fitted.Tiles &&
            again.Data->Palette == fitted.Palette);
    return 0;
}
