#pragma once

#include "FitPicture.h"

// Every stage of a fit reports here: the caller's cancel is honoured at each step, and progress
// is passed on.
inline void FitStep(const TFitControl& control, int percent) {
    if (control.Cancelled && control.Cancelled()) throw TFitCancelled{};
    if (control.Progress) control.Progress(percent);
}
