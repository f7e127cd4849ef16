#pragma once

#include "FitPlacement.h"

#include <memory>

// The picture as it is, when its colours (distinct, the keys' own) and its distinct cells are
// within the budgets; otherwise null.
std::unique_ptr<TMode7Data> LosslessFit(const TLaid& laid, const std::vector<std::uint16_t>& keys,
                                        const std::vector<std::uint16_t>& distinct,
                                        const TFitOptions& options);
