#include "CliMessages.h"
#include "CliStreams.h"
#include "CliWorkspace.h"
#include "Commands.h"
#include "FileIO.h"
#include "HdmaFormats.h"
#include "Mode7Camera.h"
#include "PngWriter.h"
#include "SourceText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

constexpr std::string_view OverModes[] = {"wrap", "transparent", "tile0"};
constexpr std::string_view HdmaFormats[] = {"raw", "hdma", "ca65", "wla", "c"};

constexpr TOption Options[] = {
    {"--out", "FRAME.bmp", "write the 256 x 224 frame as an 8-bit BMP with the palette (PNG for .png)", true, {},
     PictureEndings},
    {"--picture", "PICTURE", "first import a BMP or palette PNG picture as \"convert\" does"},
    {"--vram", "FILE", "then read tiles and tilemap from a VRAM image"},
    {"--tilemap", "FILE", "then read the tilemap"},
    {"--palette", "FILE", "then read the palette"},
    {"--x", "X", "where the camera stands on the 1024 x 1024 plane, in pixels (512)"},
    {"--y", "Y", "the same downwards from the top of the plane (512)"},
    {"--height", "H", "camera height above the ground, in pixels, above 0 (32)"},
    {"--angle", "DEG", "heading: 0 looks to the top of the map, 90 to its right (0)"},
    {"--horizon", "LINE", "screen line where the ground starts, 0 to 223 (48)"},
    {"--fov", "DEG", "field of view across the frame, between 0 and 180 (60)"},
    {"--over", "MODE", "outside the plane: wrap (the default), transparent or tile0", false, OverModes},
    {"--hdma", "FILE", "write the matrix tables that drew the frame (see above)"},
    {"--hdma-format", "F", "how --hdma writes them: raw (the default), hdma, ca65, wla or c", false, HdmaFormats},
    {"--headings", "N", "--hdma writes the tables of N headings, 1 to 256, a full turn (see above)"},
};

// A number of the command line; anything else is bad usage.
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

// Keeps a value inside the range the command allows, or reports bad usage.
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

THdmaFormat HdmaFormatFromArguments(const TArguments& arguments) {
    const std::string* text = arguments.Find("--hdma-format");
    if (!text) return THdmaFormat::Raw;
    const std::optional<THdmaFormat> format = HdmaFormatByName(*text);
    if (!format) throw TUsageError("--hdma-format takes raw, hdma, ca65, wla or c, not \"" + *text + "\"");
    return *format;
}

// 0 when the tables are those of the one camera.
int HeadingsFromArguments(const TArguments& arguments) {
    if (!arguments.Has("--headings")) return 0;
    const double headings =
        InRange(NumberOption(arguments, "--headings", 0), "--headings", 1, MaxHeadings, false);
    if (headings != std::floor(headings)) throw TUsageError("--headings takes a whole number");
    return static_cast<int>(headings);
}

void AddHdmaOutput(const TArguments& arguments, const TMode7Camera& camera, TScreenOver over,
                   TCameraLines& drawn, THdmaFormat format, int headings, std::vector<TFileReplacement>& outputs) {
    const std::string* path = arguments.Find("--hdma");
    if (!path) return;
    THdmaSet set{{drawn.Lines}, false, over};
    if (headings > 0) set = HeadingSet(camera, headings, over, drawn.SaturatedLines);
    outputs.push_back({*path, EncodeHdmaSet(set, format, SourceSymbol(*path))});
}

// "-" as one of them writes that output to standard output; "-" as one input reads standard input.
constexpr std::string_view OutputOptions[] = {"--out", "--hdma"};
constexpr std::string_view InputOptions[] = {"--picture", "--vram", "--tilemap", "--palette"};

int RunPreview(const TArguments& arguments) {
    // Everything the command line says is checked before any file is touched.
    TMode7Camera camera = CameraFromArguments(arguments);
    const TScreenOver over = OverFromArguments(arguments);
    const THdmaFormat format = HdmaFormatFromArguments(arguments);
    const int headings = HeadingsFromArguments(arguments);
    if ((arguments.Has("--hdma-format") || headings > 0) && !arguments.Has("--hdma"))
        throw TUsageError(std::string(headings > 0 ? "--headings" : "--hdma-format") + " needs --hdma FILE");
    if (headings > 0) camera.Angle = HeadingAngle(0, headings); // the frame shows the first heading

    CheckFiles(NamedFiles(arguments, InputOptions), NamedFiles(arguments, OutputOptions));

    TMode7Data data;
    if (const std::string* picture = arguments.Find("--picture")) ImportPictureAsConvert(data, *picture);
    LoadDataFiles(data, arguments);

    TIndexedPicture frame;
    TCameraLines lines = RenderCameraFrame(data, camera, over, frame);
    // Both outputs are complete before either is put in place.
    const std::string& out = *arguments.Find("--out");
    std::vector<TFileReplacement> outputs{{out, EncodePictureFile(out, frame)}};
    AddHdmaOutput(arguments, camera, over, lines, format, headings, outputs);
    WriteOutputs(outputs);

    const TMode7Registers& r = lines.Lines[0];
    if (std::FILE* report = ReportStream(arguments, OutputOptions))
        std::fprintf(report, "registers: H=%d V=%d X0=%d Y0=%d\n", r.H, r.V, r.X0, r.Y0);
    if (lines.SaturatedLines > 0)
        PrintWarning({}, std::to_string(lines.SaturatedLines) +
                             " lines needed matrix values beyond 16 bits; they were held at the limit "
                             "and show the ground too near (lower the camera or move the horizon)");
    return 0;
}

} // namespace

const TCommand PreviewCommand{
    "preview",
    {},
    "Draws one frame of the Mode 7 plane as the console shows it to a camera above the ground, with\n"
    "the console's own fixed-point arithmetic. Starts from the fresh workspace, imports --picture if\n"
    "given, then loads the files named in the order VRAM image, tilemap, palette. The frame shows what\n"
    "the tilemap and the tiles draw: cells that lost their tile show tile 0. Lines above the horizon\n"
    "show colour 0, the backdrop. Outside the 1024 x 1024 plane, wrap repeats the plane, transparent\n"
    "shows colour 0 and tile0 repeats tile 0.\n"
    "The matrix changes per line as a game sets it by HDMA; H, V, X0 and Y0 stay the same and are\n"
    "printed as \"registers: H=.. V=.. X0=.. Y0=..\". --hdma writes the matrix as four tables, one per\n"
    "register: 224 A values (one per screen line, top first), then 224 B, 224 C and 224 D values, each\n"
    "a signed 8.8 fixed-point number as a little-endian 16-bit word (1,792 bytes). Lines above the\n"
    "horizon hold 0 (a game hides the layer there). A value beyond 16 bits is held at -32768 or 32767\n"
    "and a warning on standard error says how many lines that touched.\n"
    "--hdma-format hdma writes the tables as an HDMA channel in transfer mode 2 (one register written\n"
    "twice) reads them, one per register M7A, M7B, M7C, M7D, each of S bytes and one after another\n"
    "(M7A at 0, M7B at S, M7C at 2S, M7D at 3S): the hidden lines above the horizon as non-repeat\n"
    "blocks of at most 127 lines (header, one word of 0), the ground lines as repeat blocks of at most\n"
    "127 lines (header 128 + lines, one word per line), then a 0. S is 3 bytes per started 127 hidden\n"
    "lines + 1 per started 127 ground lines + 2 per ground line + 1 (358 for the horizon at 48).\n"
    "ca65, wla and c write the same bytes as source for ca65 (.byte), WLA-DX (.DB) or C (one const\n"
    "unsigned char array), named after the file's stem (\"track.s\": track_m7a ... track_m7d, or in C\n"
    "track_hdma with TRACK_TABLE_SIZE), with the camera's M7X, M7Y, BG1HOFS, BG1VOFS and the M7SEL of\n"
    "the --over mode as constants, so that a game includes one file.\n"
    "--headings N writes the tables of N cameras that differ only in their heading, k * 360 / N degrees\n"
    "for k = 0 to N - 1 (--angle is not used), one set of four tables after another (raw: 1,792 bytes\n"
    "each, hdma: 4S), with a label per heading (track_0_m7a ...), a table of their 24-bit offsets\n"
    "(track_offsets) and of BG1VOFS - M7Y per heading (track_vofs_delta); --out draws the first heading.\n"
    "The matrix depends on heading, height, horizon and field of view only (for whole-pixel positions),\n"
    "so one set serves every position: set M7X and M7Y to it, BG1HOFS to M7X - 128 and BG1VOFS to\n"
    "M7Y + delta.",
    Options,
    RunPreview,
};
