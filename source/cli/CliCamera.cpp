#include "CliCamera.h"

#include "HdmaFormats.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

double NumberOption(const TArguments& arguments, std::string_view name, double fallback) {
    const std::string* text = arguments.Find(name);
    if (!text) return fallback;
    double value = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    if (text->empty() || error != std::errc{} || stop != end || !std::isfinite(value))
        throw TUsageError(std::string(name) + " takes a number, not \"" + *text + "\"");
    return value;
}

double InRange(double value, std::string_view name, double low, double high, bool open) {
    const bool inside = open ? value > low && value < high : value >= low && value <= high;
    if (!inside) {
        char range[96];
        std::snprintf(range, sizeof range, open ? "between %g and %g" : "from %g to %g", low, high);
        throw TUsageError(std::string(name) + " must be " + range);
    }
    return value;
}

TMode7Camera CameraFromArguments(const TArguments& arguments) {
    TMode7Camera camera;
    camera.X = NumberOption(arguments, "--x", camera.X);
    camera.Y = NumberOption(arguments, "--y", camera.Y);
    camera.Height = NumberOption(arguments, "--height", camera.Height);
    if (!(camera.Height > 0)) throw TUsageError("--height must be above 0");
    camera.Angle = NumberOption(arguments, "--angle", camera.Angle);
    const double horizon = InRange(NumberOption(arguments, "--horizon", camera.Horizon), "--horizon", 0,
                                   Mode7Screen::Height - 1, false);
    if (horizon != std::floor(horizon)) throw TUsageError("--horizon takes a whole screen line");
    camera.Horizon = static_cast<int>(horizon);
    camera.FieldOfView = InRange(NumberOption(arguments, "--fov", camera.FieldOfView), "--fov", 0, 180, true);
    return camera;
}

TScreenOver OverFromArguments(const TArguments& arguments) {
    const std::string* text = arguments.Find("--over");
    if (!text || *text == "wrap") return TScreenOver::Wrap;
    if (*text == "transparent") return TScreenOver::Transparent;
    if (*text == "tile0") return TScreenOver::Tile0;
    throw TUsageError("--over takes wrap, transparent or tile0, not \"" + *text + "\"");
}

int HeadingsFromArguments(const TArguments& arguments, int fallback) {
    if (!arguments.Has("--headings")) return fallback;
    const double headings =
        InRange(NumberOption(arguments, "--headings", 0), "--headings", 1, MaxHeadings, false);
    if (headings != std::floor(headings)) throw TUsageError("--headings takes a whole number");
    return static_cast<int>(headings);
}
