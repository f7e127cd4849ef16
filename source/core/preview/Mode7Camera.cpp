#include "Mode7Camera.h"

#include "Error.h"
#include "UMode7Data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

constexpr double Int16Min = std::numeric_limits<std::int16_t>::min();
constexpr double Int16Max = std::numeric_limits<std::int16_t>::max();

// The centre registers stay this close to the origin, so that H = X0 - 128 and V = Y0 + offset
// (offset down to -1024) still fit the 13-bit registers without wrapping.
constexpr int CentreLimit = 2048;
// The most negative scroll-minus-centre difference the console keeps without wrapping.
constexpr int MostNegativeOffset = -1024;

// Rounds to the nearest register value; out of range (or not a number) is held at the nearest end
// and reported, never wrapped.
std::int16_t Saturate(double value, bool& saturated) {
    if (std::isnan(value)) {
        saturated = true;
        return 0;
    }
    const double rounded = std::round(value);
    if (rounded < Int16Min || rounded > Int16Max) {
        saturated = true;
        return static_cast<std::int16_t>(rounded < 0 ? Int16Min : Int16Max);
    }
    return static_cast<std::int16_t>(rounded);
}

void CheckCamera(const TMode7Camera& camera) {
    const bool finite = std::isfinite(camera.X) && std::isfinite(camera.Y) && std::isfinite(camera.Angle);
    if (!finite) throw TError(ErrorKind::Range, "camera position and angle must be numbers");
    if (!(camera.Height > 0.0) || !std::isfinite(camera.Height))
        throw TError(ErrorKind::Range, "camera height must be above 0");
    if (!(camera.FieldOfView > 0.0 && camera.FieldOfView < 180.0))
        throw TError(ErrorKind::Range, "field of view must be between 0 and 180 degrees");
}

// Where one ground line looks, in plane pixels: Step is the move from one column to the next, Middle
// the point that the middle column (128) shows.
struct TGroundLine {
    double StepX, StepY;
    double MiddleX, MiddleY;
};

// How far the line term may be moved from its first estimate to make up for the hardware's
// truncation of the start point.
constexpr int FitReach = 4;

// Sets the line term (B for the X axis, D for Y) so that the start point (in 1/256 pixels), after the
// hardware's rounding, lies as near the target as the register allows. Returns false if it had to
// saturate.
bool FitLineTerm(TMode7Registers& r, std::int16_t TMode7Registers::*term, int TPlanePosition::*axis,
                 double estimate, double target, int row) {
    bool saturated = false;
    r.*term = Saturate(estimate, saturated);
    if (saturated) return false;
    const int first = r.*term;
    int best = first;
    double bestError = std::abs(Mode7LineStart(r, row).*axis - target);
    const int low = std::max(first - FitReach, int{std::numeric_limits<std::int16_t>::min()});
    const int high = std::min(first + FitReach, int{std::numeric_limits<std::int16_t>::max()});
    for (int candidate = low; candidate <= high; ++candidate) {
        r.*term = static_cast<std::int16_t>(candidate);
        const double error = std::abs(Mode7LineStart(r, row).*axis - target);
        if (error < bestError) {
            best = candidate;
            bestError = error;
        }
    }
    r.*term = static_cast<std::int16_t>(best);
    return true;
}

} // namespace

TCameraLines CameraLines(const TMode7Camera& camera) {
    CheckCamera(camera);
    // Reduced first, exactly, so that no angle is too large to turn into radians.
    const double heading = std::fmod(camera.Angle, 360.0) * std::numbers::pi / 180.0;
    const double forwardX = std::sin(heading), forwardY = -std::cos(heading);
    const double rightX = std::cos(heading), rightY = std::sin(heading);
    const double focal = (Mode7Screen::Width / 2.0) / std::tan(camera.FieldOfView * std::numbers::pi / 360.0);
    const double halfWidth = Mode7Screen::Width / 2.0;

    const auto centreX =
        static_cast<int>(std::clamp(std::round(camera.X), double{-CentreLimit}, double{CentreLimit - 1}));
    const auto centreY =
        static_cast<int>(std::clamp(std::round(camera.Y), double{-CentreLimit}, double{CentreLimit - 1}));

    const int firstGround = std::clamp(camera.Horizon, 0, Mode7Screen::Height);
    std::array<TGroundLine, Mode7Screen::Height> ground{};
    // The line term of the hardware is B * (line + V - Y0). With V - Y0 below every line counter
    // that factor is never 0, and the smaller it is the finer B places the line; but B, about
    // 256 * (start - centre) / factor, must still fit 16 bits, so the far lines need a larger factor.
    double offsetV = -(Mode7Screen::Height + Mode7Screen::FirstLineCounter);
    for (int row = firstGround; row < Mode7Screen::Height; ++row) {
        // Perspective through the middle of the row: the ground at screen distance d below the
        // horizon lies focal * height / d ahead, and one column spans height / d plane pixels.
        const double below = row + 0.5 - camera.Horizon;
        const double scale = camera.Height / below;
        const double distance = focal * scale;
        TGroundLine& line = ground[row];
        line.StepX = scale * rightX;
        line.StepY = scale * rightY;
        line.MiddleX = camera.X + distance * forwardX;
        line.MiddleY = camera.Y + distance * forwardY;
        // Every register is worked out from these in 1/256 pixels; a camera so far out or so high
        // that they overflow has no frame to draw.
        if (!std::isfinite(256.0 * line.MiddleX) || !std::isfinite(256.0 * line.MiddleY) ||
            !std::isfinite(256.0 * line.StepX) || !std::isfinite(256.0 * line.StepY))
            throw TError(ErrorKind::Range, "camera position and height are too large to draw");
        const double reach = std::max(std::abs(line.MiddleX - centreX), std::abs(line.MiddleY - centreY));
        const double need = std::max(1.0, std::ceil(256.0 * reach / Int16Max));
        const int lineCounter = row + Mode7Screen::FirstLineCounter;
        offsetV = std::min(offsetV, -(lineCounter + need));
    }
    const int offset = static_cast<int>(std::max(offsetV, double{MostNegativeOffset}));

    TCameraLines result;
    for (int row = 0; row < Mode7Screen::Height; ++row) {
        TMode7Registers& r = result.Lines[row];
        r.X0 = static_cast<std::int16_t>(centreX);
        r.Y0 = static_cast<std::int16_t>(centreY);
        // The line starts 128 columns left of the middle; A * -128 is a multiple of 64, so this
        // term loses nothing to the hardware's rounding.
        r.H = static_cast<std::int16_t>(centreX - Mode7Screen::Width / 2);
        r.V = static_cast<std::int16_t>(centreY + offset);
        if (row < firstGround) {
            r.A = r.B = r.C = r.D = 0;
            r.Shown = false;
            continue;
        }
        const TGroundLine& line = ground[row];
        const double factor = row + Mode7Screen::FirstLineCounter + offset; // never 0, always negative
        bool saturated = false;
        r.A = Saturate(256.0 * line.StepX, saturated);
        r.C = Saturate(256.0 * line.StepY, saturated);
        r.Shown = true;
        // The middle column is placed exactly, so that the rounding of A and C spreads to both sides
        // and stays under a quarter pixel at the edges. The hardware adds the start's A * -128 term
        // exactly, which leaves the line term to carry the middle minus the centre.
        const double startX = 256.0 * line.MiddleX - halfWidth * r.A;
        const double startY = 256.0 * line.MiddleY - halfWidth * r.C;
        const bool fitX = FitLineTerm(r, &TMode7Registers::B, &TPlanePosition::X,
                                      256.0 * (line.MiddleX - centreX) / factor, startX, row);
        const bool fitY = FitLineTerm(r, &TMode7Registers::D, &TPlanePosition::Y,
                                      256.0 * (line.MiddleY - centreY) / factor, startY, row);
        if (saturated || !fitX || !fitY) ++result.SaturatedLines;
    }
    return result;
}

TCameraLines RenderCameraFrame(const TMode7Data& data, const TMode7Camera& camera, TScreenOver over,
                               TIndexedPicture& frame) {
    TCameraLines lines = CameraLines(camera);
    RenderMode7(data, lines.Lines, over, frame);
    return lines;
}
