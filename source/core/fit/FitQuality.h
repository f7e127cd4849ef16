#pragma once

#include "FitPicture.h"

#include <array>
#include <string>

// Compares the workspace's map picture, as the console shows its palette, with the picture over
// the picture's own area, the picture laid on the map offset pixels right and down. What the
// offset pushes off the map counts as lost: shown black, and never exact.
TFitQuality MeasureFit(const TMode7Data& data, const TRgbaPicture& picture, TMapOffset offset = {});

// The linear-light value (0..1) of each eight-bit channel value.
const std::array<double, 256>& LinearLight();

// A linear-light RGB colour in OKLab.
std::array<double, 3> Oklab(const std::array<double, 3>& rgb);

// The distance between two linear-light RGB colours in OKLab.
double OklabDistance(const std::array<double, 3>& a, const std::array<double, 3>& b);

// The picture's blocks over which the OKLab drift is measured are this many pixels square.
constexpr int DriftBlock = 32;

// "exact" or the PSNR with two decimals and " dB".
std::string PsnrText(const TFitQuality& quality);

// The quality as a JSON object: {"tiles": T, "colours": C, "psnr": X or "exact", "oklab_drift": D,
// "worst_cell_rmse": E, "cell_errors": [128 rows of 128 mean squared errors]}, with "offset":
// [DX, DY] after "colours" when the quality holds an alignment.
std::string FitReportJson(const TFitQuality& quality);
