#pragma once

#include <QSize>

// The magnifications of the map view: a ratio, so that every step maps whole map pixels to whole
// screen pixels at the map's edges (1024 is divisible by every denominator).
struct TZoom {
    int Num = 1;
    int Den = 1;

    friend bool operator==(const TZoom&, const TZoom&) = default;

    // A map length on the screen.
    int ToView(int map) const { return map * Num / Den; }
    // The map coordinate under a view coordinate; truncated toward zero like the cell lookup, so
    // that at 1:1 both are the same number.
    int ToMap(int view) const { return view * Den / Num; }
    double Factor() const { return static_cast<double>(Num) / Den; }
    bool IsOne() const { return Num == Den; }
};

namespace MapZoom {

inline constexpr int StepCount = 8;
// 1/4, 1/2, 1, 2, 3, 4, 6, 8.
TZoom Step(int step);
inline constexpr int OneStep = 2;
// The step of zoom, or OneStep when zoom is none of the steps.
int StepOf(TZoom zoom);
// The largest step at which a map of side mapSide fits into visible whole; the smallest step when
// none does.
int FitStep(QSize visible, int mapSide);
// "zoom 800%", "zoom 25%".
const char* Percent(int step);

} // namespace MapZoom
