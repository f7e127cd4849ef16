#include "MapZoom.h"

#include <algorithm>
#include <array>

namespace {

struct TStep {
    TZoom Zoom;
    const char* Text;
};

constexpr std::array<TStep, MapZoom::StepCount> Steps{{
    {{1, 4}, "zoom 25%"},
    {{1, 2}, "zoom 50%"},
    {{1, 1}, "zoom 100%"},
    {{2, 1}, "zoom 200%"},
    {{3, 1}, "zoom 300%"},
    {{4, 1}, "zoom 400%"},
    {{6, 1}, "zoom 600%"},
    {{8, 1}, "zoom 800%"},
}};

int Clamped(int step) {
    return std::clamp(step, 0, MapZoom::StepCount - 1);
}

} // namespace

namespace MapZoom {

TZoom Step(int step) {
    return Steps[static_cast<std::size_t>(Clamped(step))].Zoom;
}

int StepOf(TZoom zoom) {
    for (int step = 0; step < StepCount; ++step)
        if (Steps[static_cast<std::size_t>(step)].Zoom == zoom) return step;
    return OneStep;
}

int FitStep(QSize visible, int mapSide) {
    for (int step = StepCount - 1; step > 0; --step) {
        const int side = Step(step).ToView(mapSide);
        if (side <= visible.width() && side <= visible.height()) return step;
    }
    return 0;
}

const char* Percent(int step) {
    return Steps[static_cast<std::size_t>(Clamped(step))].Text;
}

} // namespace MapZoom
