#pragma once

// CIEDE2000, the CIE's colour difference of 2000, between a picture and what a fit shows of it:
// a second figure of merit beside PSNR that weighs errors as an eye sees them (hue and chroma
// errors of greys count less, lightness errors of mid tones more). From sRGB through CIE XYZ (D65)
// to CIELAB; the difference formula as the CIE publishes it.

#include "RgbaPicture.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace colour_difference {

inline std::array<double, 3> Lab(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const auto linear = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = linear(red), g = linear(green), b = linear(blue);
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const auto f = [](double t) {
        constexpr double d = 6.0 / 29.0;
        return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

inline double Ciede2000(const std::array<double, 3>& lab1, const std::array<double, 3>& lab2) {
    const double pi = std::acos(-1.0);
    const auto degrees = [&](double radians) { return radians * 180 / pi; };
    const auto radians = [&](double deg) { return deg * pi / 180; };
    const double pow25 = 6103515625.0; // 25^7
    const double c1 = std::hypot(lab1[1], lab1[2]), c2 = std::hypot(lab2[1], lab2[2]);
    const double cMean7 = std::pow((c1 + c2) / 2, 7);
    const double g = 0.5 * (1 - std::sqrt(cMean7 / (cMean7 + pow25)));
    const double a1 = (1 + g) * lab1[1], a2 = (1 + g) * lab2[1];
    const double cp1 = std::hypot(a1, lab1[2]), cp2 = std::hypot(a2, lab2[2]);
    const auto hue = [&](double b, double a) {
        if (a == 0 && b == 0) return 0.0;
        const double h = degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(lab1[2], a1), h2 = hue(lab2[2], a2);
    const double dL = lab2[0] - lab1[0], dC = cp2 - cp1;
    double dh = 0;
    if (cp1 * cp2 != 0) {
        dh = h2 - h1;
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
    }
    const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));
    const double lMean = (lab1[0] + lab2[0]) / 2, cpMean = (cp1 + cp2) / 2;
    double hMean = h1 + h2;
    if (cp1 * cp2 != 0) {
        if (std::abs(h1 - h2) <= 180)
            hMean = (h1 + h2) / 2;
        else
            hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
    const double t = 1 - 0.17 * std::cos(radians(hMean - 30)) + 0.24 * std::cos(radians(2 * hMean)) +
                     0.32 * std::cos(radians(3 * hMean + 6)) - 0.20 * std::cos(radians(4 * hMean - 63));
    const double dTheta = 30 * std::exp(-((hMean - 275) / 25) * ((hMean - 275) / 25));
    const double cpMean7 = std::pow(cpMean, 7);
    const double rc = 2 * std::sqrt(cpMean7 / (cpMean7 + pow25));
    const double sl = 1 + 0.015 * (lMean - 50) * (lMean - 50) / std::sqrt(20 + (lMean - 50) * (lMean - 50));
    const double sc = 1 + 0.045 * cpMean, sh = 1 + 0.015 * cpMean * t;
    const double rt = -std::sin(radians(2 * dTheta)) * rc;
    const double l = dL / sl, c = dC / sc, h = dH / sh;
    return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

} // namespace colour_difference

// The mean CIEDE2000 over the picture's pixels between the picture (a clear pixel as black) and
// shown, three bytes a pixel of the same size.
inline double MeanCiede2000(const TRgbaPicture& picture, const std::vector<std::uint8_t>& shown) {
    using namespace colour_difference;
    std::unordered_map<std::uint64_t, double> known;
    double total = 0;
    const std::size_t pixels = std::size_t(picture.Width) * picture.Height;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &picture.Pixels[i * 4];
        const std::uint8_t want[3] = {p[3] ? p[0] : std::uint8_t(0), p[3] ? p[1] : std::uint8_t(0),
                                      p[3] ? p[2] : std::uint8_t(0)};
        const std::uint8_t* got = &shown[i * 3];
        const std::uint64_t key = std::uint64_t(want[0]) | std::uint64_t(want[1]) << 8 |
                                  std::uint64_t(want[2]) << 16 | std::uint64_t(got[0]) << 24 |
                                  std::uint64_t(got[1]) << 32 | std::uint64_t(got[2]) << 40;
        auto [place, added] = known.try_emplace(key, 0.0);
        if (added) place->second = Ciede2000(Lab(want[0], want[1], want[2]), Lab(got[0], got[1], got[2]));
        total += place->second;
    }
    return pixels > 0 ? total / pixels : 0;
}
