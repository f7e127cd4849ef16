#include "PreviewFlight.h"

#include "UMode7Data.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double Wrapped(double value, double period) {
    const double inside = std::fmod(value, period);
    return inside < 0 ? inside + period : inside;
}

} // namespace

TMode7Camera Fly(TMode7Camera camera, TFlightMove move, TScreenOver over) {
    const double heading = camera.Angle * std::numbers::pi / 180.0;
    switch (move) {
    case TFlightMove::Forward:
    case TFlightMove::Back: {
        const double step = move == TFlightMove::Forward ? Flight::MoveStep : -Flight::MoveStep;
        camera.X += step * std::sin(heading);
        camera.Y -= step * std::cos(heading);
        break;
    }
    case TFlightMove::TurnLeft:
        camera.Angle = Wrapped(camera.Angle - Flight::TurnStep, 360.0);
        break;
    case TFlightMove::TurnRight:
        camera.Angle = Wrapped(camera.Angle + Flight::TurnStep, 360.0);
        break;
    case TFlightMove::Rise:
        camera.Height = std::min(camera.Height + Flight::HeightStep, Flight::HighestHeight);
        break;
    case TFlightMove::Sink:
        camera.Height = std::max(camera.Height - Flight::HeightStep, Flight::LowestHeight);
        break;
    }
    constexpr double side = TMode7Data::MapSide;
    if (over == TScreenOver::Wrap) {
        camera.X = Wrapped(camera.X, side);
        camera.Y = Wrapped(camera.Y, side);
    } else {
        camera.X = std::clamp(camera.X, -Flight::Margin, side + Flight::Margin);
        camera.Y = std::clamp(camera.Y, -Flight::Margin, side + Flight::Margin);
    }
    return camera;
}
