/*
 * Scores a finished fit against its picture and writes the score as text or JSON. One pass over
 * the picture's pixels feeds three tallies together: the squared error behind the PSNR, the errors
 * of the map's cells, and linear-light block sums that are averaged before they go to OKLab for
 * the drift. Palette colours are compared as the console shows them, so their low three bits never
 * count. Measuring leaves the alignment fields at their defaults; the caller fills them in before
 * asking for the JSON, which reads them.
 */
#include "FitQuality.h"

#include "ConsoleColour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Undoes the sRGB curve: values 0 to 10 fall on its straight part, the rest on the power part. 255
// gives 1, and 128 gives about 0.216, well under half the light.
double Linear(double channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

// The cube roots sit between two matrix products, so the input must already be linear light. Each
// row of the first matrix sums to 1, so a grey has l = m = s: grey 0.125 comes out with lightness
// 0.5 and both hue axes at about 0.
std::array<double, 3> Oklab(const std::array<double, 3>& rgb) {
    const double l = std::cbrt(0.4122214708 * rgb[0] + 0.5363325363 * rgb[1] + 0.0514459929 * rgb[2]);
    const double m = std::cbrt(0.2119034982 * rgb[0] + 0.6806995451 * rgb[1] + 0.1073969566 * rgb[2]);
    const double s = std::cbrt(0.0883024619 * rgb[0] + 0.2817188376 * rgb[1] + 0.6299787005 * rgb[2]);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

double OklabDistance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    const auto p = Oklab(a), q = Oklab(b);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                     (p[2] - q[2]) * (p[2] - q[2]));
}

const std::array<double, 256>& LinearLight() {
    // Built on the first call; the language lets only one thread initialise it, which matters
    // because fits measured side by side may arrive here together.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[v] = Linear(v);
        return t;
    }();
    return table;
}

TFitQuality MeasureFit(const TMode7Data& data, const TRgbaPicture& picture, TMapOffset offset) {
    constexpr int Cells = TMode7Data::MapCells;
    constexpr int Side = TMode7Data::MapSide;
    TFitQuality quality;
    quality.Exact = true;
    quality.TilesUsed = static_cast<int>(data.TileCount);
    // The colours the console shows: the palette file keeps the top five bits of each channel.
    std::array<std::array<int, 3>, 256> shownOf;
    for (int i = 0; i < 256; ++i) {
        const TColorEntry colour = data.MapPicture.ColorTable[i];
        shownOf[i] = {ConsoleColour::Shown(colour.Red >> 3), ConsoleColour::Shown(colour.Green >> 3),
                      ConsoleColour::Shown(colour.Blue >> 3)};
    }
    // The whole picture is measured: what the offset pushes off the map is lost, shown as black.
    const int width = picture.Width;
    const int height = picture.Height;
    static constexpr std::array<int, 3> Lost = {0, 0, 0};
    std::vector<double> cellSums(std::size_t(Cells) * Cells, 0.0);
    std::vector<int> cellPixels(std::size_t(Cells) * Cells, 0);
    // Linear-light sums of the picture and of the result over each 32 x 32 block of the picture.
    const int blocksAcross = (width + DriftBlock - 1) / DriftBlock;
    const int blocksDown = (height + DriftBlock - 1) / DriftBlock;
    // Seven numbers for each block: three sums of the picture, three of the result, and the pixel
    // count. Block counts round up, so a picture 100 wide has 4 blocks across, the last only 4
    // pixels wide.
    std::vector<double> blockSums(std::size_t(blocksAcross) * blocksDown * 7, 0.0);
    const auto& linear = LinearLight();
    double total = 0;
    for (int y = 0; y < height; ++y) {
        const bool rowOnMap = y + offset.Y < Side;
        // Null below the map; it is read only where onMap holds, which includes rowOnMap.
        const std::uint8_t* shown = rowOnMap ? data.MapPicture.Row(y + offset.Y) + offset.X : nullptr;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* in = &picture.Pixels[(std::size_t(y) * picture.Width + x) * 4];
            const bool onMap = rowOnMap && x + offset.X < Side;
            const std::array<int, 3>& got = onMap ? shownOf[shown[x]] : Lost;
            // A black pixel pushed off the map adds no error but still ends exactness, so this
            // needs a test apart from the colours.
            quality.Exact = quality.Exact && onMap;
            double* block = &blockSums[(std::size_t(y / DriftBlock) * blocksAcross + x / DriftBlock) * 7];
            double error = 0;
            for (int c = 0; c < 3; ++c) {
                // A clear pixel wants black, whatever colour is stored beneath its zero alpha.
                const int want = in[3] == 0 ? 0 : in[c];
                error += double(got[c] - want) * (got[c] - want);
                quality.Exact = quality.Exact && got[c] == want;
                block[c] += linear[want];
                block[3 + c] += linear[got[c]];
            }
            block[6] += 1;
            total += error;
            // Lost pixels have no cell; they count in the total and the drift only.
            if (!onMap) continue;
            const std::size_t cell = std::size_t((y + offset.Y) / 8) * Cells + (x + offset.X) / 8;
            cellSums[cell] += error;
            cellPixels[cell] += 1;
        }
    }
    const double samples = 3.0 * width * height;
    const double mse = samples > 0 ? total / samples : 0;
    // A mean squared error of 65.025 gives 30 dB. Zero error, or an empty picture, gives infinity
    // instead of a division by zero.
    quality.Psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : std::numeric_limits<double>::infinity();
    double drift = 0;
    for (std::size_t b = 0; b * 7 < blockSums.size(); ++b) {
        const double* block = &blockSums[b * 7];
        // Weighted by pixel count, so a narrow edge block counts for no more than its area. Each
        // block holds at least one pixel, so the division is sound.
        drift += block[6] * OklabDistance({block[0] / block[6], block[1] / block[6], block[2] / block[6]},
                                          {block[3] / block[6], block[4] / block[6], block[5] / block[6]});
    }
    quality.OklabDrift = width * height > 0 ? drift / (double(width) * height) : 0;
    quality.CellErrors.resize(cellSums.size());
    double worst = 0;
    for (std::size_t i = 0; i < cellSums.size(); ++i) {
        quality.CellErrors[i] =
            cellPixels[i] > 0 ? static_cast<float>(cellSums[i] / (3.0 * cellPixels[i])) : 0.0f;
        worst = std::max(worst, double(quality.CellErrors[i]));
    }
    // The root brings the worst cell's error back to channel steps: a mean squared error of 9
    // reads as 3.
    quality.WorstCellRmse = std::sqrt(worst);
    std::array<bool, 256> used{};
    const std::uint8_t* map = data.MapPicture.Data();
    // Counts indices over the whole map, fill included; two entries of the same colour count as
    // two.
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
                       ", \"colours\": " + std::to_string(quality.ColorsUsed);
    if (quality.Aligned)
        json += ", \"offset\": [" + std::to_string(quality.Offset.X) + ", " +
                std::to_string(quality.Offset.Y) + "]";
    json += ", \"psnr\": ";
    char number[32];
    // JSON has no number for infinity, so an infinite PSNR must take the word as well.
    if (quality.Exact || !std::isfinite(quality.Psnr)) {
        json += "\"exact\"";
    } else {
        std::snprintf(number, sizeof number, "%.4f", quality.Psnr);
        json += number;
    }
    std::snprintf(number, sizeof number, "%.4f", quality.OklabDrift);
    json += ", \"oklab_drift\": ";
    json += number;
    std::snprintf(number, sizeof number, "%.4f", quality.WorstCellRmse);
    json += ", \"worst_cell_rmse\": ";
    json += number;
    json += ", \"cell_errors\": [";
    constexpr int Cells = TMode7Data::MapCells;
    for (int row = 0; row < Cells; ++row) {
        json += row == 0 ? "[" : ", [";
        for (int column = 0; column < Cells; ++column) {
            // The largest possible error, 65025.00, needs ten characters with its separator, well
            // within the buffer.
            std::snprintf(number, sizeof number, "%s%.2f", column == 0 ? "" : ", ",
                          double(quality.CellErrors[std::size_t(row) * Cells + column]));
            json += number;
        }
        json += "]";
    }
    json += "]}\n";
    return json;
}
