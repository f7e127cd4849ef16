#pragma once

#include "IndexedPicture.h"
#include "Mode7Renderer.h"

class TMode7Data;

// A viewer above the Mode 7 plane, as a racing or flying game places it.
struct TMode7Camera {
    double X = 512.0; // where the viewer stands, in plane pixels
    double Y = 512.0;
    double Height = 32.0;      // above the ground, in plane pixels; more than 0
    double Angle = 0.0;        // heading in degrees: 0 looks towards the top of the plane, 90 to its right
    int Horizon = 48;          // first picture row that shows the ground; rows above show the backdrop
    double FieldOfView = 60.0; // degrees across the picture's 256 columns; more than 0, less than 180

    friend bool operator==(const TMode7Camera&, const TMode7Camera&) = default;
};

// The registers for every visible line and how many of the lines needed a matrix value that does
// not fit in 16 bits: those values are held at -32768 or 32767, so that part of the picture is
// drawn too near (the ground is too close below a very high or very wide camera).
struct TCameraLines {
    TMode7Lines Lines{};
    int SaturatedLines = 0;
};

// The lines a game would upload for this camera. Only A, B, C and D change from line to line;
// H, V, X0 and Y0 are the same on every line, so a game needs HDMA for the matrix alone. Lines above
// the horizon are hidden and hold a zero matrix.
// Throws TError (kind Range) for a height that is not above 0, a field of view outside 0 to 180
// degrees (both open), or a position or angle that is not a finite number.
TCameraLines CameraLines(const TMode7Camera& camera);

// One preview frame of the workspace seen from the camera: CameraLines, then RenderMode7. The window
// and the converter both draw through this, so that their frames are identical. Returns the lines
// that drew the frame.
TCameraLines RenderCameraFrame(const TMode7Data& data, const TMode7Camera& camera, TScreenOver over,
                               TIndexedPicture& frame);
