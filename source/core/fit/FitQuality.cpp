#include "FitQuality.h"

#include "ConsoleColour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

TFitQuality MeasureFit(const TMode7Data& data, const TRgbaPicture& picture) {
    constexpr int Cells = TMode7Data::MapCells;
    TFitQuality quality;
    quality.Exact = true;
    quality.TilesUsed = static_cast<int>(data.TileCount);
    std::vector<double> cellSums(std::size_t(Cells) * Cells, 0.0);
    std::vector<int> cellPixels(std::size_t(Cells) * Cells, 0);
    double total = 0;
    for (int y = 0; y < picture.Height; ++y) {
        const std::uint8_t* shown = data.MapPicture.Row(y);
        for (int x = 0; x < picture.Width; ++x) {
            const std::uint8_t* in = &picture.Pixels[(std::size_t(y) * picture.Width + x) * 4];
            const TColorEntry colour = data.MapPicture.ColorTable[shown[x]];
            const int got[3] = {colour.Red, colour.Green, colour.Blue};
            double error = 0;
            for (int c = 0; c < 3; ++c) {
                const int want = in[3] == 0 ? 0 : in[c];
                error += double(got[c] - want) * (got[c] - want);
                quality.Exact = quality.Exact && ConsoleColour::Snap(got[c]) == ConsoleColour::Snap(want);
            }
            const std::size_t cell = std::size_t(y / 8) * Cells + x / 8;
            cellSums[cell] += error;
            cellPixels[cell] += 1;
            total += error;
        }
    }
    const double samples = 3.0 * picture.Width * picture.Height;
    const double mse = samples > 0 ? total / samples : 0;
    quality.Psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : std::numeric_limits<double>::infinity();
    quality.CellErrors.resize(cellSums.size());
    double worst = 0;
    for (std::size_t i = 0; i < cellSums.size(); ++i) {
        quality.CellErrors[i] =
            cellPixels[i] > 0 ? static_cast<float>(cellSums[i] / (3.0 * cellPixels[i])) : 0.0f;
        worst = std::max(worst, double(quality.CellErrors[i]));
    }
    quality.WorstCellRmse = std::sqrt(worst);
    std::array<bool, 256> used{};
    const std::uint8_t* map = data.MapPicture.Data();
    for (std::size_t i = 0; i < data.MapPicture.ByteCount(); ++i)
        used[map[i]] = true;
    quality.ColorsUsed = static_cast<int>(std::count(used.begin(), used.end(), true));
    return quality;
}

std::string PsnrText(const TFitQuality& quality) {
    if (quality.Exact) return "exact";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dB", quality.Psnr);
    return text;
}

std::string FitReportJson(const TFitQuality& quality) {
    std::string json = "{\"tiles\": " + std::to_string(quality.TilesUsed) +
                       ", \"colours\": " + std::to_string(quality.ColorsUsed) + ", \"psnr\": ";
    char number[32];
    if (quality.Exact || !std::isfinite(quality.Psnr)) {
        json += "\"exact\"";
    } else {
        std::snprintf(number, sizeof number, "%.4f", quality.Psnr);
        json += number;
    }
    std::snprintf(number, sizeof number, "%.4f", quality.WorstCellRmse);
    json += ", \"worst_cell_rmse\": ";
    json += number;
    json += ", \"cell_errors\": [";
    constexpr int Cells = TMode7Data::MapCells;
    for (int row = 0; row < Cells; ++row) {
        json += row == 0 ? "[" : ", [";
        for (int column = 0; column < Cells; ++column) {
            std::snprintf(number, sizeof number, "%s%.2f", column == 0 ? "" : ", ",
                          double(quality.CellErrors[std::size_t(row) * Cells + column]));
            json += number;
        }
        json += "]";
    }
    json += "]}\n";
    return json;
}
