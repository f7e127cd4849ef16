#pragma once

#include "Mode7Camera.h"

// How the preview window's keys move its camera.
enum class TFlightMove {
    Forward,   // Up: along the heading
    Back,      // Down
    TurnLeft,  // Left: the heading goes down (0 looks to the top of the map, 90 to its right)
    TurnRight, // Right
    Rise,      // Page Up
    Sink,      // Page Down
};

namespace Flight {
inline constexpr double MoveStep = 8.0;   // plane pixels per Forward or Back
inline constexpr double TurnStep = 5.0;   // degrees per turn
inline constexpr double HeightStep = 4.0; // plane pixels per Rise or Sink
inline constexpr double LowestHeight = 4.0;
inline constexpr double HighestHeight = 512.0;
// Where the plane does not repeat, the camera may leave it by up to one plane's width on every
// side, enough to look back at it from the outside.
inline constexpr double Margin = 1024.0;
// With the engine's frame shown, a turn is 14 of the engine's 1,024 headings (4.921875 degrees), the
// nearest to TurnStep that the console's camera holds exactly.
inline constexpr double EngineTurnStep = 14 * 360.0 / 1024; // EngineLimits::Headings
} // namespace Flight

// The camera after one move. The heading stays in [0, 360) and the height between LowestHeight and
// HighestHeight, so that the camera always stays one the renderer takes. Over a repeating plane
// (TScreenOver::Wrap) the position is brought back into the plane, [0, 1024) on each axis, which
// shows the same ground; otherwise it is held within Margin of the plane.
TMode7Camera Fly(TMode7Camera camera, TFlightMove move, TScreenOver over);

// As Fly, in the engine's steps: a turn by EngineTurnStep, and the camera put on the engine's grid
// afterwards (the position down to 1/256 pixel, the height to the nearest 1/16, the heading to the
// nearest of 1,024), so that the console's camera engine holds it exactly.
TMode7Camera FlyOnEngine(TMode7Camera camera, TFlightMove move, TScreenOver over);
TMode7Camera OnEngineGrid(TMode7Camera camera);
