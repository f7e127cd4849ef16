/*
 * Computes the Mode 7 registers of each screen line for a ground seen in perspective, in
 * fixed-point integers. EngineLines runs the chain: the heading picks sine and cosine,
 * ProductTable multiplies each by the height once per frame, EngineLineScale picks a factor and
 * shift from the line's distance below the horizon, and LineValue joins the two. Around it stand
 * conversions to and from the preview camera, the sky as text and as a gradient, and the reading
 * of a work RAM dump. EngineLines, EngineCameraNear and EngineStateFromWorkRam share CheckCamera,
 * whose limits keep the integer arithmetic in range.
 */
#include "EngineCamera.h"

#include "ConsoleColour.h"
#include "Error.h"
#include "Mode7Formats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr int ScreenLines = Mode7Screen::Height;
constexpr int FactorLow = 128; // the product table's first factor
constexpr int FactorCount = 128;

// The engine holds the sine of the first quarter turn and takes the rest by symmetry.
const std::array<std::int16_t, EngineLimits::Headings>& SineTable() {
    // Built on the first call and shared afterwards. Only the first quarter is rounded and the
    // rest copied, so opposite headings differ in nothing but sign: t[256] = 16384, t[257] =
    // t[255] and t[768] = -16384.
    static const auto table = [] {
        constexpr int Quarter = EngineLimits::Headings / 4;
        std::array<std::int16_t, EngineLimits::Headings> t{};
        for (int k = 0; k <= Quarter; ++k)
            t[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(
                std::lround(16384.0 * std::sin(2.0 * std::numbers::pi * k / EngineLimits::Headings)));
        for (int k = Quarter + 1; k < 2 * Quarter; ++k)
            t[static_cast<std::size_t>(k)] = t[static_cast<std::size_t>(2 * Quarter - k)];
        for (int k = 2 * Quarter; k < EngineLimits::Headings; ++k)
            t[static_cast<std::size_t>(k)] =
                static_cast<std::int16_t>(-t[static_cast<std::size_t>(k - 2 * Quarter)]);
        return t;
    }();
    return table;
}

// P = height * |sine| (at most 2^27) and the engine's per-frame product table from it:
// T[m] = (4 P + 2^15 + (m - 128) * (P >> 5)) >> 16 for m = 128 to 255, about P m / 2^21 rounded.
std::array<unsigned, FactorCount> ProductTable(int height, int sine) {
    // At the highest camera P is 8192 * 16384 = 2^27 and the largest sum stays below 2^30, so 32
    // bits are enough. For height 512 (32 pixels) and sine 16384, P is 2^23 and the table runs
    // from 512 to 1020.
    const auto p = static_cast<std::uint32_t>(height) * static_cast<std::uint32_t>(std::abs(sine));
    std::array<unsigned, FactorCount> table{};
    for (int i = 0; i < FactorCount; ++i)
        table[static_cast<std::size_t>(i)] =
            (4u * p + 0x8000u + static_cast<std::uint32_t>(i) * (p >> 5)) >> 16;
    return table;
}

// The line's size from its table value: shifted right by j - 2 with the last bit out rounding, or
// left for j = 0 and 1 and held at 32767.
std::int16_t LineValue(const std::array<unsigned, FactorCount>& table, TEngineLineScale scale,
                       bool negative) {
    unsigned size = table[static_cast<std::size_t>(scale.Factor - FactorLow)];
    if (scale.Shift >= 3) {
        size >>= scale.Shift - 3;
        // Adding the last bit rounds a half up: 1020 with shift 5 becomes 255, then 127 + 1 = 128
        // for 127.5. The sign is applied last, so both signs round alike.
        size = (size >> 1) + (size & 1);
    } else {
        size <<= 2 - scale.Shift;
    }
    // Near the horizon the left shift can pass signed 16 bits: 16320 with shift 0 becomes 65280.
    // The bound also lets EngineLines negate the result without overflow.
    size = std::min(size, 32767u);
    const int value = static_cast<int>(size);
    return static_cast<std::int16_t>(negative ? -value : value);
}

void CheckCamera(const TEngineCamera& camera) {
    if (camera.Height < EngineLimits::LowestHeight || camera.Height > EngineLimits::HighestHeight)
        throw TError(ErrorKind::Range, "the engine's camera height must be from 4 to 512");
    if (camera.Horizon < 0 || camera.Horizon > EngineLimits::LastHorizon)
        throw TError(ErrorKind::Range, "the engine's horizon must be from 0 to 223");
}

// Reads little-endian, as the console stores words: bytes $34 $12 give $1234. There is no bounds
// check, so the caller must have checked the dump's size.
std::uint32_t RamWord(std::span<const std::uint8_t> ram, std::size_t at, std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        value |= static_cast<std::uint32_t>(ram[at + i]) << (8 * i);
    return value;
}

} // namespace

double EngineFieldOfView() {
    return 2.0 * std::atan(128.0 / EngineLimits::Focal) * 180.0 / std::numbers::pi;
}

// The mask wraps k past a full turn, which the cosine lookup in EngineLines relies on: heading
// 1000 plus 256 reads entry 232.
std::int16_t EngineSine(int k) {
    return SineTable()[static_cast<std::size_t>(k & (EngineLimits::Headings - 1))];
}

TEngineLineScale EngineLineScale(int d) {
    if (d < 0 || d >= ScreenLines) throw TError(ErrorKind::Range, "ground line out of range");
    // The finest shift whose factor still fits 8 bits: round(2^(10+j) / (2d + 1)).
    TEngineLineScale scale{0, 255};
    for (int j = 0; j < 8; ++j) {
        const int m = ((1 << (11 + j)) + 2 * d + 1) / (2 * (2 * d + 1));
        if (m <= 255) scale = {j, m};
    }
    return scale;
}

TMode7Lines EngineLines(const TEngineCamera& camera) {
    CheckCamera(camera);
    const int k = camera.Angle >> 6;
    const int sine = EngineSine(k);
    const int cosine = EngineSine(k + EngineLimits::Headings / 4);
    const auto tableC = ProductTable(camera.Height, cosine);
    const auto tableS = ProductTable(camera.Height, sine);
    // The registers take bits 8 to 23 of the position: the whole pixel, rounded down.
    const auto x0 = static_cast<std::int16_t>(camera.X >> 8);
    const auto y0 = static_cast<std::int16_t>(camera.Y >> 8);
    TMode7Lines lines{};
    for (int row = 0; row < ScreenLines; ++row) {
        TMode7Registers& r = lines[static_cast<std::size_t>(row)];
        r.X0 = x0;
        r.Y0 = y0;
        r.H = static_cast<std::int16_t>(x0 - Mode7Screen::Width / 2);
        // The line's own count cancels when the hardware adds it to BG1VOFS and subtracts M7Y,
        // which leaves -Focal on every line; the perspective then lies in the matrix alone.
        r.V = static_cast<std::int16_t>(y0 - EngineLimits::Focal - (row + Mode7Screen::FirstLineCounter));
        if (row < camera.Horizon) {
            r.A = r.B = r.C = r.D = 0;
            r.Shown = false;
            continue;
        }
        const TEngineLineScale scale = EngineLineScale(row - camera.Horizon);
        r.A = LineValue(tableC, scale, cosine < 0);
        r.C = LineValue(tableS, scale, sine < 0);
        r.B = static_cast<std::int16_t>(-r.C);
        r.D = r.A;
        r.Shown = true;
    }
    return lines;
}

// Drops the same fractions as EngineLines, so the preview stands where the engine draws: X =
// 131071 becomes pixel 511. Going back through EngineCameraNear does not restore them.
TMode7Camera EnginePreviewCamera(const TEngineCamera& camera) {
    TMode7Camera c;
    c.X = camera.X >> 8;
    c.Y = camera.Y >> 8;
    c.Height = static_cast<double>(camera.Height) / EngineLimits::HeightUnit;
    c.Angle = (camera.Angle >> 6) * 360.0 / EngineLimits::Headings;
    c.Horizon = camera.Horizon;
    c.FieldOfView = EngineFieldOfView();
    return c;
}

TEngineCamera EngineCameraNear(const TMode7Camera& camera) {
    // The negated test below also refuses NaN, which would slip through a plain test for being too
    // low or too high.
    for (const double axis : {camera.X, camera.Y})
        if (!(axis >= -2048.0 && axis < 2048.0))
            throw TError(ErrorKind::Range,
                         "the engine's camera must stand from -2048 to below 2048 on both axes");
    if (!std::isfinite(camera.Angle) || !std::isfinite(camera.Height))
        throw TError(ErrorKind::Range, "camera height and angle must be numbers");
    TEngineCamera c;
    c.X = static_cast<std::int32_t>(std::floor(camera.X * EngineLimits::PositionUnit));
    c.Y = static_cast<std::int32_t>(std::floor(camera.Y * EngineLimits::PositionUnit));
    // Rounded before the test, so 3.97 pixels becomes 64 and passes; the test comes before the
    // cast so that the value fits an int.
    const double height = std::round(camera.Height * EngineLimits::HeightUnit);
    if (!(height >= EngineLimits::LowestHeight && height <= EngineLimits::HighestHeight))
        throw TError(ErrorKind::Range, "the engine's camera height must be from 4 to 512");
    c.Height = static_cast<int>(height);
    // The remainder lies from -180 to 180 degrees, and the mask turns a negative heading into its
    // positive equal: -90 degrees is -256, then 768, stored as 49152 of 65536.
    const double turns = std::remainder(camera.Angle, 360.0) / 360.0;
    const auto heading = static_cast<long>(std::lround(turns * EngineLimits::Headings));
    c.Angle = static_cast<std::uint16_t>((heading & (EngineLimits::Headings - 1)) << 6);
    c.Horizon = camera.Horizon;
    CheckCamera(c);
    return c;
}

namespace {

// One #RRGGBB colour in the console's 15 bits, each channel at its nearest shown level.
std::optional<std::uint16_t> ConsoleColourFromText(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::array<std::uint8_t, 3> channels{};
    for (std::size_t channel = 0; channel < channels.size(); ++channel) {
        int value = 0;
        for (const char c : text.substr(1 + 2 * channel, 2)) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return std::nullopt;
            value = value * 16 + digit;
        }
        channels[channel] = static_cast<std::uint8_t>(value);
    }
    return ConsoleColour::Key(channels[0], channels[1], channels[2]);
}

std::string ColourText(std::uint16_t colour) {
    constexpr char Digits[] = "0123456789ABCDEF";
    std::string text = "#";
    for (int shift = 0; shift <= 10; shift += 5) {
        const int shown = ConsoleColour::Shown((colour >> shift) & 31);
        text += Digits[shown >> 4];
        text += Digits[shown & 15];
    }
    return text;
}

} // namespace

std::optional<TEngineSky> EngineSkyFromText(std::string_view text) {
    // Without a colon the first part is the whole text and serves as both colours. A second colon
    // makes the second part too long, so the text is refused.
    const std::size_t colon = text.find(':');
    const std::optional<std::uint16_t> top = ConsoleColourFromText(text.substr(0, colon));
    const std::optional<std::uint16_t> bottom =
        colon == std::string_view::npos ? top : ConsoleColourFromText(text.substr(colon + 1));
    if (!top || !bottom) return std::nullopt;
    return TEngineSky{*top, *bottom};
}

std::string EngineSkyText(const TEngineSky& sky) {
    return sky.Top == sky.Bottom ? ColourText(sky.Top) : ColourText(sky.Top) + ":" + ColourText(sky.Bottom);
}

std::uint16_t EngineSkyColour(const TEngineSky& sky, int horizon, int row) {
    if (horizon < 1 || horizon > EngineLimits::LastHorizon || row < 0 || row >= horizon)
        throw TError(ErrorKind::Range, "a sky row lies above the horizon");
    constexpr int SkyBlock = 4; // lines that share one colour
    int colour = 0;
    for (int shift = 0; shift <= 10; shift += 5) {
        const int top = (sky.Top >> shift) & 31;
        const int difference = ((sky.Bottom >> shift) & 31) - top;
        // For horizon 48 and a channel from 0 to 31 the step is 7936 / 47 = 168; rows 44 to 47
        // share 44 * 168 + 128 = 7520, which shifts down to 29. Because the step is cut towards
        // zero, a channel cannot overshoot Bottom and spill into its neighbour's bits. A horizon
        // of 1 would divide by zero, hence the test.
        const int step = horizon > 1 ? 256 * difference / (horizon - 1) : 0; // C++ rounds towards zero
        colour |= ((top * 256 + 128 + row / SkyBlock * SkyBlock * step) >> 8) << shift;
    }
    return static_cast<std::uint16_t>(colour);
}

std::vector<std::uint16_t> EngineSkyFrame(const TIndexedPicture& frame, const TEngineSky& sky, int horizon) {
    std::vector<std::uint16_t> colours;
    colours.reserve(frame.ByteCount());
    for (int y = 0; y < frame.Height(); ++y) {
        const std::uint8_t* row = frame.Row(y);
        for (int x = 0; x < frame.Width(); ++x)
            colours.push_back(y < horizon ? EngineSkyColour(sky, horizon, y)
                                          : EncodeColor(frame.ColorTable[row[x]]));
    }
    return colours;
}

TEngineState EngineStateFromWorkRam(std::span<const std::uint8_t> ram) {
    if (ram.size() != EngineRam::DumpSize)
        throw TError(ErrorKind::Range,
                     "a work RAM dump is 131072 bytes, this one " + std::to_string(ram.size()));
    TEngineState state;
    state.Frame = RamWord(ram, EngineRam::Frame, 4);
    state.Camera.X = static_cast<std::int32_t>(RamWord(ram, EngineRam::X, 4));
    state.Camera.Y = static_cast<std::int32_t>(RamWord(ram, EngineRam::Y, 4));
    state.Camera.Height = static_cast<int>(RamWord(ram, EngineRam::Height, 2));
    state.Camera.Angle = static_cast<std::uint16_t>(RamWord(ram, EngineRam::Angle, 2));
    state.Camera.Horizon = static_cast<int>(RamWord(ram, EngineRam::Horizon, 2));
    state.Cost = static_cast<int>(RamWord(ram, EngineRam::Cost, 2));
    if (RamWord(ram, EngineRam::SkyOn, 2) != 0)
        state.Sky = TEngineSky{static_cast<std::uint16_t>(RamWord(ram, EngineRam::SkyTop, 2) & 0x7FFF),
                               static_cast<std::uint16_t>(RamWord(ram, EngineRam::SkyBottom, 2) & 0x7FFF)};
    // A dump whose camera words are still zero has height 0 and is refused here.
    CheckCamera(state.Camera);
    return state;
}
