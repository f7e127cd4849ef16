#pragma once

#include "FitPicture.h"

#include <string>

// Compares the workspace's map picture with the picture over the picture's own area.
TFitQuality MeasureFit(const TMode7Data& data, const TRgbaPicture& picture);

// "exact" or the PSNR with two decimals and " dB".
std::string PsnrText(const TFitQuality& quality);

// The quality as a JSON object: {"tiles": T, "colours": C, "psnr": X or "exact", "worst_cell_rmse":
// E, "cell_errors": [128 rows of 128 mean squared errors]}.
std::string FitReportJson(const TFitQuality& quality);
