#pragma once

#include "FitPlacement.h"

#include <memory>

// The lossy fit of the laid picture, stage by stage: its distinct cells grouped into tiles (from a
// few seeds when there are few cells), tiles and palette refined together, tiles moved where they
// serve better, and the result finished exactly against the picture. distinct: the map's 15-bit
// colours, a clear key among them.
std::unique_ptr<TMode7Data> FitLossy(const TLaid& laid, const TFitOptions& options,
                                     const TFitControl& control, std::vector<std::uint16_t> distinct);
