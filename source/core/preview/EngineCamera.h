#pragma once

#include "Mode7Camera.h"
#include "Mode7Renderer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The console's camera engine (source/rom/engine.s) computed in the same integers, so that the core
// draws exactly the frame the console shows for an engine camera.

// The camera as the engine holds it in work RAM.
struct TEngineCamera {
    std::int32_t X = 512 * 256; // 1/256 pixel; the picture shows the whole pixel (rounded down)
    std::int32_t Y = 512 * 256;
    int Height = 32 * 16;    // 1/16 pixel, EngineLimits::LowestHeight to HighestHeight
    std::uint16_t Angle = 0; // 65536 a turn; the picture takes the top 10 bits
    int Horizon = 48;        // the first ground row, 0 to 223

    friend bool operator==(const TEngineCamera&, const TEngineCamera&) = default;
};

namespace EngineLimits {
inline constexpr int Focal = 222; // the picture plane's distance in pixels: the fixed field of view
inline constexpr int Headings = 1024;
inline constexpr int HeightUnit = 16;
inline constexpr int PositionUnit = 256;
inline constexpr int LowestHeight = 4 * HeightUnit;
inline constexpr int HighestHeight = 512 * HeightUnit;
inline constexpr int LastHorizon = 223;
} // namespace EngineLimits

// Where the flight on the engine keeps its state in work RAM ($7E0000 on), and the size of a dump.
namespace EngineRam {
inline constexpr std::size_t Frame = 0x0200;     // 32 bits, one more every frame
inline constexpr std::size_t X = 0x0204;         // signed 32 bits, 1/256 pixel
inline constexpr std::size_t Y = 0x0208;         // signed 32 bits
inline constexpr std::size_t Height = 0x020C;    // 16 bits, 1/16 pixel
inline constexpr std::size_t Angle = 0x020E;     // 16 bits, 65536 a turn
inline constexpr std::size_t Horizon = 0x0210;   // 16 bits
inline constexpr std::size_t Cost = 0x0212;      // 16 bits: scan lines of the last update
inline constexpr std::size_t SkyTop = 0x0220;    // 15-bit colour of the sky's top line
inline constexpr std::size_t SkyBottom = 0x0222; // and of the line above the horizon
inline constexpr std::size_t SkyOn = 0x0224;     // 16 bits, non-zero: the sky is painted
inline constexpr std::size_t DumpSize = 131072;
} // namespace EngineRam

// The engine's field of view in degrees: 2 * atan(128 / Focal).
double EngineFieldOfView();

// The engine's sine: k of 1024 steps of a turn, times 16384, rounded for the first quarter turn and
// the rest by symmetry (k taken modulo 1024).
std::int16_t EngineSine(int k);

// How ground line d (0 = the horizon line, to 223) is scaled: Factor / 2^(8 + Shift) is
// 2 / (d + 1/2) with Factor of 8 bits (128 to 255; 255 on the two lines next to the horizon, which
// are held there).
struct TEngineLineScale {
    int Shift = 0;
    int Factor = 0;
};
TEngineLineScale EngineLineScale(int d);

// The registers the engine gives every line. TError (kind Range) for a height or horizon outside
// the limits.
TMode7Lines EngineLines(const TEngineCamera& camera);

// The camera in preview's units: the whole-pixel position, the height, the heading's angle in
// degrees, the horizon and the engine's field of view.
TMode7Camera EnginePreviewCamera(const TEngineCamera& camera);

// A preview camera rounded to the engine's steps (the position down to 1/256 pixel, the height to
// the nearest 1/16, the angle to the nearest of 1024 headings). TError (kind Range) where the engine
// cannot hold it: a height outside 4 to 512, a horizon outside 0 to 223, a position outside -2048
// to 2048.
TEngineCamera EngineCameraNear(const TMode7Camera& camera);

// The engine's sky: colour 0 above the horizon, a vertical gradient from Top on the first line to
// about Bottom on the line above the horizon (a plain colour when they are equal), in the console's
// 15-bit colours.
struct TEngineSky {
    std::uint16_t Top = 0;
    std::uint16_t Bottom = 0;

    friend bool operator==(const TEngineSky&, const TEngineSky&) = default;
};

// A sky as text: "#RRGGBB" (one colour) or "#RRGGBB:#RRGGBB" (a gradient from the top down), each
// channel snapped to the console's nearest shown level; nothing for any other text.
std::optional<TEngineSky> EngineSkyFromText(std::string_view text);
// The text EngineSkyFromText reads back to the same sky: the shown colours, one when Top is Bottom.
std::string EngineSkyText(const TEngineSky& sky);

// The sky's colour on picture row `row` (0 to horizon - 1) for a horizon of 1 to 223, as the
// engine paints it: each channel from top * 256 + 128 in steps of 256 (bottom - top) / (horizon - 1),
// rounded towards zero, one step a line, and a new colour every fourth line.
std::uint16_t EngineSkyColour(const TEngineSky& sky, int horizon, int row);

// The engine's frame in the console's 15-bit colours, rows top first: the ground as RenderMode7 drew
// it into `frame` with the workspace palette, the rows above the horizon in the sky's colours.
std::vector<std::uint16_t> EngineSkyFrame(const TIndexedPicture& frame, const TEngineSky& sky, int horizon);

// The flight's state in a dump of work RAM. TError (kind Range) for a dump of another size or a
// camera the engine never holds.
struct TEngineState {
    TEngineCamera Camera;
    std::uint32_t Frame = 0;
    int Cost = 0;
    std::optional<TEngineSky> Sky; // none: colour 0 is the palette's on every line
};
TEngineState EngineStateFromWorkRam(std::span<const std::uint8_t> ram);
