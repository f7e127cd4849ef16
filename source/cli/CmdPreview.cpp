/*
 * Draws one frame of the Mode 7 plane through a camera and, on request, writes the matrix tables
 * for it. RunPreview reads the camera and branches early: with --engine, RunEnginePreview draws
 * from an engine state. Otherwise RenderCameraFrame returns the frame together with its register
 * lines, and AddHdmaOutput encodes those same lines, or with --headings a full turn of cameras
 * from HeadingSet. Both branches import the picture before they load the data files, and each
 * hands its outputs to a single WriteOutputs call.
 */
#include "CliCamera.h"
#include "CliMessages.h"
#include "CliStreams.h"
#include "CliWorkspace.h"
#include "ColourFrameWriter.h"
#include "Commands.h"
#include "EngineCamera.h"
#include "FileIO.h"
#include "HdmaFormats.h"
#include "Mode7Camera.h"
#include "PngWriter.h"
#include "SourceText.h"

#include <array>
#include <cstdio>
#include <optional>

namespace {

// HdmaFormatByName has to know each of these names, and the message in HdmaFormatFromArguments
// lists them once more, so the three change together.
constexpr std::string_view HdmaFormats[] = {"raw", "hdma", "ca65", "wla", "c"};

// The array size has to match the list: a size too small does not compile, but one too large
// quietly adds empty options at the end. The same holds for the two arrays below.
constexpr std::array<TOption, 5> SourceOptions = {{
    {"--out",
     "FRAME.bmp",
     "write the 256 x 224 frame as an 8-bit BMP with the palette (PNG for .png)",
     true,
     {},
     PictureEndings},
    {"--picture", "PICTURE", "first import a BMP or palette PNG picture as \"convert\" does"},
    {"--vram", "FILE", "then read tiles and tilemap from a VRAM image"},
    {"--tilemap", "FILE", "then read the tilemap"},
    {"--palette", "FILE", "then read the palette"},
}};
constexpr std::array<TOption, 3> TableOptions = {{
    {"--hdma", "FILE", "write the matrix tables that drew the frame (see above)"},
    {"--hdma-format", "F", "how --hdma writes them: raw (the default), hdma, ca65, wla or c", false,
     HdmaFormats},
    {"--headings", "N", "--hdma writes the tables of N headings, 1 to 256, a full turn (see above)"},
}};
constexpr std::array<TOption, 2> EngineOptions = {{
    {"--engine", "", "draw the frame as the console's camera engine does (see below)"},
    {"--state", "FILE", "with --engine: the camera from a dump of the console's work RAM"},
}};
// CameraOptions is the list that rom joins in too, so a change to it reaches both commands.
constexpr auto Options = JoinOptions(SourceOptions, CameraOptions, TableOptions, EngineOptions);

// Raw also stands for a missing option. Whoever needs to know whether it was typed asks Has, as
// RunPreview does to refuse it without --hdma.
THdmaFormat HdmaFormatFromArguments(const TArguments& arguments) {
    const std::string* text = arguments.Find("--hdma-format");
    if (!text) return THdmaFormat::Raw;
    const std::optional<THdmaFormat> format = HdmaFormatByName(*text);
    if (!format) throw TUsageError("--hdma-format takes raw, hdma, ca65, wla or c, not \"" + *text + "\"");
    return *format;
}

// Does nothing without --hdma. With headings at 0 it encodes the lines already drawn; above 0 it
// encodes that many cameras turned from the given one. HeadingSet is handed the SaturatedLines
// that RunPreview reads for its warning, so this call has to come before the warning.
void AddHdmaOutput(const TArguments& arguments, const TMode7Camera& camera, TScreenOver over,
                   TCameraLines& drawn, THdmaFormat format, int headings,
                   std::vector<TFileReplacement>& outputs) {
    const std::string* path = arguments.Find("--hdma");
    if (!path) return;
    // A set with a single member, the drawn frame's own lines, so that table and picture agree. It
    // is replaced as a whole when headings are asked for.
    THdmaSet set{{drawn.Lines}, false, over};
    if (headings > 0) set = HeadingSet(camera, headings, over, drawn.SaturatedLines);
    // The labels take their name from the output path: "track.s" gives labels that begin with
    // track_.
    outputs.push_back({*path, EncodeHdmaSet(set, format, SourceSymbol(*path))});
}

// "-" as one of them writes that output to standard output; "-" as one input reads standard input.
constexpr std::string_view OutputOptions[] = {"--out", "--hdma"};
// Includes --state although only the engine branch reads it; without --engine, RunPreview refuses
// that option before it compares any names.
constexpr std::string_view InputOptions[] = {"--picture", "--vram", "--tilemap", "--palette", "--state"};

// The engine's camera: from the dump of --state, or the camera options rounded to its steps.
TEngineState EngineStateFromArguments(const TArguments& arguments, const TMode7Camera& camera) {
    // The dump's state is returned whole, so the camera options have no effect on it, and the
    // frame counter, the cost and a sky come from the dump as well.
    if (const std::string* path = arguments.Find("--state"))
        return OnFile(*path, [&] { return EngineStateFromWorkRam(ReadWholeFile(*path)); });
    // Just the camera is filled in. Frame, Cost and Sky keep their starting values, so the report
    // shows 0 for the first two and no sky is painted.
    TEngineState state;
    state.Camera = EngineCameraNear(camera);
    return state;
}

// Ten significant digits at most, without trailing zeros: 512.0 prints as 512 and 0.5 as 0.5. The
// longest text this format gives a finite double is well below 32 characters.
std::string EngineNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// The --engine branch of RunPreview, which returns here before its own checks of the table
// options; that is why they are refused in this function.
int RunEnginePreview(const TArguments& arguments, const TMode7Camera& camera, TScreenOver over) {
    if (arguments.Has("--hdma") || arguments.Has("--headings") || arguments.Has("--hdma-format"))
        throw TUsageError("--engine draws the frame only: --hdma and --headings are not taken with it");
    // Has to come before the state is made, because that step may already read the --state file.
    CheckFiles(NamedFiles(arguments, InputOptions), NamedFiles(arguments, OutputOptions));
    const TEngineState state = EngineStateFromArguments(arguments, camera);
    TMode7Data data;
    // The picture goes in first, so that data files loaded after it replace their part of what it
    // filled in. The other order would let the picture overwrite them.
    if (const std::string* picture = arguments.Find("--picture")) ImportPictureAsConvert(data, *picture);
    LoadDataFiles(data, arguments);
    TIndexedPicture frame;
    // The lines come from the engine's state and not from camera, so a dump given with --state
    // decides what is drawn.
    RenderMode7(data, EngineLines(state.Camera), over, frame);
    // The option table marks --out as required, and this dereference relies on that: Find gives
    // null for an option that is missing.
    const std::string& out = *arguments.Find("--out");
    // A sky's colours are not the palette's: that frame is written in true colour.
    WriteOutputs({{out, state.Sky ? EncodeColourFrame(out, frame.Width(), frame.Height(),
                                                      EngineSkyFrame(frame, *state.Sky, state.Camera.Horizon))
                                  : EncodePictureFile(out, frame)}});
    // The engine's camera holds whole numbers in fixed point: X and Y count 1/256 pixel and Height
    // counts 1/16, so an X of 131072 prints as 512 and a Height of 1024 as 64.
    const TEngineCamera& c = state.Camera;
    if (std::FILE* report = ReportStream(arguments, OutputOptions))
        std::fprintf(report, "engine: frame=%u x=%s y=%s height=%s angle=%s horizon=%d cost=%d\n",
                     state.Frame, EngineNumber(c.X / 256.0).c_str(), EngineNumber(c.Y / 256.0).c_str(),
                     EngineNumber(c.Height / 16.0).c_str(),
                     EngineNumber(EnginePreviewCamera(c).Angle).c_str(), c.Horizon, state.Cost);
    return 0;
}

int RunPreview(const TArguments& arguments) {
    // Everything the command line says is checked before any file is touched.
    TMode7Camera camera = CameraFromArguments(arguments);
    const TScreenOver over = OverFromArguments(arguments);
    // Stands before the --state check, which is right only for a run without the engine.
    if (arguments.Has("--engine")) return RunEnginePreview(arguments, camera, over);
    if (arguments.Has("--state")) throw TUsageError("--state needs --engine");
    const THdmaFormat format = HdmaFormatFromArguments(arguments);
    const int headings = HeadingsFromArguments(arguments, 0); // 0: the tables of the one camera
    // Either option would have no effect without --hdma, so it is refused instead of ignored. When
    // both are given, the message names --headings.
    if ((arguments.Has("--hdma-format") || headings > 0) && !arguments.Has("--hdma"))
        throw TUsageError(std::string(headings > 0 ? "--headings" : "--hdma-format") + " needs --hdma FILE");
    if (headings > 0) camera.Angle = HeadingAngle(0, headings); // the frame shows the first heading

    CheckFiles(NamedFiles(arguments, InputOptions), NamedFiles(arguments, OutputOptions));

    TMode7Data data;
    if (const std::string* picture = arguments.Find("--picture")) ImportPictureAsConvert(data, *picture);
    LoadDataFiles(data, arguments);

    TIndexedPicture frame;
    // The register lines are kept after drawing: they feed the tables, the printed registers and
    // the warning about held values.
    TCameraLines lines = RenderCameraFrame(data, camera, over, frame);
    // Both outputs are complete before either is put in place.
    const std::string& out = *arguments.Find("--out");
    std::vector<TFileReplacement> outputs{{out, EncodePictureFile(out, frame)}};
    AddHdmaOutput(arguments, camera, over, lines, format, headings, outputs);
    WriteOutputs(outputs);

    // The first line can speak for the whole frame, since H, V, X0 and Y0 stay the same down the
    // screen and only the matrix changes.
    const TMode7Registers& r = lines.Lines[0];
    if (std::FILE* report = ReportStream(arguments, OutputOptions))
        std::fprintf(report, "registers: H=%d V=%d X0=%d Y0=%d\n", r.H, r.V, r.X0, r.Y0);
    // The files are already in place by now and the exit code stays 0; held values make the
    // picture less exact but do not fail the run.
    if (lines.SaturatedLines > 0)
        PrintWarning({}, std::to_string(lines.SaturatedLines) +
                             " lines needed matrix values beyond 16 bits; they were held at the limit "
                             "and show the ground too near (lower the camera or move the horizon)");
    return 0;
}

} // namespace

// The byte layouts described here are what EncodeHdmaSet has to produce. The 358 bytes for the
// horizon at 48 add up so: 48 hidden lines take one block of 3 bytes, 176 ground lines take 2
// headers and 352 bytes of words, and the end takes 1.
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
    "for k = 0 to N - 1 (--angle is not used), one set of four tables after another. Raw holds the sets\n"
    "back to back, N x 1,792 bytes with set k at k * 1,792, so a set may cross a 32 KiB boundary; hdma\n"
    "and the source formats hold 4S bytes a set, and a set that would cross a 32 KiB piece starts the\n"
    "next one, after zeros, so that no HDMA table crosses a bank. The source formats have a label per\n"
    "heading (track_0_m7a ...), a table of the sets' 24-bit offsets (track_offsets) and of\n"
    "BG1VOFS - M7Y per heading (track_vofs_delta); --out draws the first heading.\n"
    "In ca65 and WLA-DX each piece is a segment (section) of its own, TRACK_HDMA_0, TRACK_HDMA_1 ..., and\n"
    "the rest is in TRACK_DATA. ca65, wla and c also write track_tm, the table of TM ($212C) for a fifth\n"
    "channel in transfer mode 0: $10 above the horizon (the layer hidden), $11 below.\n"
    "The matrix depends on heading, height, horizon and field of view only (for whole-pixel positions),\n"
    "so one set serves every position: set M7X and M7Y to it, BG1HOFS to M7X - 128 and BG1VOFS to\n"
    "M7Y + delta.\n"
    "--engine draws the frame of the console's camera engine (the ROM that rom writes without\n"
    "--headings) in its own integer arithmetic: the camera options rounded to its steps (position to\n"
    "1/256 pixel, shown at the whole pixel; height 4 to 512 to 1/16 pixel; 1,024 headings; --fov is\n"
    "fixed at 59.94 degrees), or with --state FILE the camera in a 131,072-byte dump of work RAM from\n"
    "$7E0000 (see rom --help), and prints \"engine: frame=N x=X y=Y height=H angle=DEG horizon=LINE\n"
    "cost=LINES\" (the ROM's frame counter and the scan lines of its last update; 0 without --state).\n"
    "A dump whose flight paints a sky (rom --sky) draws it too, and the frame is then written in true\n"
    "colour (a 24-bit BMP, or an RGB PNG).",
    Options,
    RunPreview,
};
