#include "PreviewFlight.h"

#include "EngineCamera.h"
#include "UMode7Data.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double Wrapped(double value, double period) {
    const double inside = std::fmod(value, period);
    return inside < 0 ? inside + period : inside;
}

TMode7Camera FlyBy(TMode7Camera camera, TFlightMove move, TScreenOver over, double turnStep);

} // namespace

TMode7Camera Fly(TMode7Camera camera, TFlightMove move, TScreenOver over) {
    return FlyBy(camera, move, over, Flight::TurnStep);
}

TMode7Camera FlyOnEngine(TMode7Camera camera, TFlightMove move, TScreenOver over) {
    return OnEngineGrid(FlyBy(OnEngineGrid(camera), move, over, Flight::EngineTurnStep));
}

TMode7Camera OnEngineGrid(TMode7Camera camera) {
    constexpr double PositionUnit = EngineLimits::PositionUnit, HeightUnit = EngineLimits::HeightUnit;
    constexpr double Headings = EngineLimits::Headings;
    camera.X = std::floor(camera.X * PositionUnit) / PositionUnit;
    camera.Y = std::floor(camera.Y * PositionUnit) / PositionUnit;
    camera.Height = std::round(camera.Height * HeightUnit) / HeightUnit;
    camera.Angle = Wrapped(std::round(camera.Angle * Headings / 360.0), Headings) * 360.0 / Headings;
    return camera;
}

namespace {

TMode7Camera FlyBy(TMode7Camera camera, TFlightMove move, TScreenOver over, double turnStep) {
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
        camera.Angle = Wrapped(camera.Angle - turnStep, 360.0);
        break;
    case TFlightMove::TurnRight:
        camera.Angle = Wrapped(camera.Angle + turnStep, 360.0);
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

} // namespace
