/*
 * Reduces a picture to the colours and tiles asked for and writes the result as the data files
 * convert writes, with a picture and a quality report on request. RunFit gathers the options into
 * one TFitOptions, which goes to both ReadFitInput and FitPicture, so that reading and fitting
 * work from the same settings. The small parsers before it throw TUsageError for a bad value and
 * accept a missing option, all before the picture is opened. The outputs are collected in memory
 * and written in one call, and the summary is printed last.
 */
#include "CliCompressed.h"
#include "CliMessages.h"
#include "CliStreams.h"
#include "CliWorkspace.h"
#include "Commands.h"
#include "Error.h"
#include "FileIO.h"
#include "FitOptionNames.h"
#include "FitPicture.h"
#include "FitQuality.h"
#include "PngWriter.h"

#include <charconv>
#include <cstdio>

namespace {

constexpr std::string_view Positionals[] = {"PICTURE"};

// The ranges, defaults and mode names in these texts are written again in the parsers and in
// RunFit, so a change on one side needs the same change on the other.
constexpr TOption Options[] = {
    {"--colors", "N", "palette entries to use, 1 to 256 (default 256)"},
    {"--tiles", "N", "tiles to use, 1 to 256 (default 256)"},
    {"--dither", "MODE", "none (the default, for pixel art), ordered or diffusion", false,
     FitOptionNames::Dithers},
    {"--align", "auto|DX,DY",
     "lay the picture DX, DY pixels (0 to 7) right and down on the map; auto takes the offset with the "
     "fewest distinct cells"},
    {"--jobs", "N", "threads to use (default one for each core); the result is the same"},
    {"--vram", "FILE", "write the VRAM image (65,536 bytes: tilemap and tiles interleaved)"},
    {"--tilemap", "FILE", "write the tilemap (16,384 bytes: 128 x 128 tile numbers)"},
    {"--palette", "FILE", "write the palette (512 bytes: 256 colours, 15-bit BGR)"},
    CompressOption,
    TilemapLz4Option,
    TilesLz4Option,
    {"--out",
     "PICTURE.bmp",
     "write the fitted map as an 8-bit BMP, which convert turns into the same data (PNG for .png)",
     false,
     {},
     PictureEndings},
    {"--report", "FILE.json", "write the quality and the mean squared error of every cell"},
    {"--include", "FILE", "write an include file naming the files written: .inc/.s ca65, .asm WLA-DX, .h C"},
};

// The whole number from 1 to most given to option name, or fallback when it is not given.
int Number(const TArguments& arguments, std::string_view name, int most, int fallback) {
    const std::string* text = arguments.Find(name);
    // The fallback is not checked against the range, so a caller can pass a value that nobody can
    // type: RunFit uses 0 for a missing --jobs.
    if (!text) return fallback;
    int value = 0;
    // from_chars stops at the first character that is no digit, so the end is compared with the
    // end of the text: "12x" reads as 12 but is refused. An empty text, a leading space or plus
    // sign, and a number too large for int set problem.
    const auto [end, problem] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (problem != std::errc() || end != text->data() + text->size() || value < 1 || value > most)
        throw TUsageError(std::string(name) + " must be a number from 1 to " + std::to_string(most) +
                          ", not \"" + *text + "\"");
    return value;
}

// The message spells the modes out, so a mode added to FitOptionNames has to be added here as
// well.
TDither Dither(const TArguments& arguments) {
    const std::string* text = arguments.Find("--dither");
    if (!text) return TDither::None;
    if (const auto dither = FitOptionNames::DitherNamed(*text)) return *dither;
    throw TUsageError("--dither must be none, ordered or diffusion, not \"" + *text + "\"");
}

// The placement --align asks for: auto, or DX,DY with both from 0 to 7.
void Align(const TArguments& arguments, TFitOptions& options) {
    const std::string* text = arguments.Find("--align");
    // Without the option, Align and Offset keep the values a new TFitOptions has.
    if (!text) return;
    if (*text == FitOptionNames::AutoAlign) {
        options.Align = TAlign::Auto;
        return;
    }
    // Accepts exactly one digit, a comma and one digit: "3,5" passes, "03,5", "3, 5" and "8,0" do
    // not. The size is tested first, so the indexing after it stays inside the text.
    const bool shaped = text->size() == 3 && (*text)[1] == ',' && (*text)[0] >= '0' && (*text)[0] <= '7' &&
                        (*text)[2] >= '0' && (*text)[2] <= '7';
    if (!shaped)
        throw TUsageError("--align must be auto or DX,DY with both from 0 to 7, not \"" + *text + "\"");
    options.Align = TAlign::Fixed;
    // Subtracting '0' turns each digit into its value: "3,5" becomes 3 pixels right and 5 down.
    options.Offset = {(*text)[0] - '0', (*text)[2] - '0'};
}

// "-" as one of them writes that output to standard output; --include names files and cannot.
constexpr std::string_view OutputOptions[] = {"--vram",      "--tilemap", "--palette", "--tilemap-lz4",
                                              "--tiles-lz4", "--out",     "--report"};
// The options above plus --include, for the check that no file written is the picture or another
// output. A new output option belongs in both lists.
constexpr std::string_view WrittenOptions[] = {"--vram",      "--tilemap", "--palette", "--tilemap-lz4",
                                               "--tiles-lz4", "--out",     "--report",  "--include"};

// Options are parsed first and file names compared next, so that a typing error or a name clash
// ends the run before the picture is read and the fit has cost any time.
int RunFit(const TArguments& given) {
    const TArguments arguments = WithCompressedNames(given);
    TFitOptions options;
    options.Colors = Number(arguments, "--colors", 256, 256);
    options.Tiles = Number(arguments, "--tiles", 256, 256);
    options.Dither = Dither(arguments);
    // Without --jobs, all cores.
    options.Jobs = Number(arguments, "--jobs", 1024, 0);
    Align(arguments, options);
    const std::string& picture = arguments.Positionals[0];
    CheckIncludeOption(arguments);
    const TNamedFile inputs[] = {{"PICTURE", picture}};
    CheckFiles(inputs, NamedFiles(arguments, WrittenOptions));
    // Declared outside the block because the fit needs it after the input is closed. What
    // ReadFitInput returns must therefore not refer back to the source.
    TFitInput read;
    {
        // Standard input is held in memory while it is read; it is let go before the fit, so that
        // a stream at its bound and the fit's own memory are never held together.
        TInputFile input(picture);
        // Uses the input's own name, since picture is just "-" for standard input.
        read = OnFile(input.Name(), [&] { return ReadFitInput(input.Source(), options); });
    }
    // Gives read away to the fit; it must not be used after this.
    const TFitResult result = FitPicture(std::move(read), options);
    // Refers into result, which owns the workspace, so result has to live until every output has
    // been encoded.
    const TMode7Data& data = *result.Data;
    // Every output is complete before any is put in place, so that a failed run changes nothing.
    std::vector<TFileReplacement> outputs;
    AddDataOutputs(arguments, data, outputs);
    // Encodes the map as fitted, not the picture as read. The ending of the path decides between
    // BMP and PNG.
    if (const std::string* path = arguments.Find("--out"))
        outputs.push_back({*path, EncodePictureFile(*path, data.MapPicture)});
    if (const std::string* path = arguments.Find("--report")) {
        const std::string json = FitReportJson(result.Quality);
        outputs.push_back({*path, {json.begin(), json.end()}});
    }
    // Comes before the summary, so that an exception here leaves no line claiming a result whose
    // files are not in place.
    WriteOutputs(outputs);
    if (std::FILE* report = ReportStream(arguments, OutputOptions)) {
        // Taken from the result and not from the options, because with auto the offset is known
        // only once it has been chosen.
        if (result.Quality.Aligned)
            std::fprintf(report, "offset: %d %d\n", result.Quality.Offset.X, result.Quality.Offset.Y);
        // PsnrText has to supply the unit or the word "exact" itself, as the format string holds
        // neither.
        std::fprintf(report, "tiles: %d colours: %d psnr: %s\n", result.Quality.TilesUsed,
                     result.Quality.ColorsUsed, PsnrText(result.Quality).c_str());
    }
    return 0;
}

} // namespace

// The order and wording of the printed lines are promised in this text, so the fprintf calls in
// RunFit have to change together with it.
const TCommand FitCommand{
    "fit",
    Positionals,
    "Fits any PNG or BMP picture (1 to 32 bits per pixel) into Mode 7: its top-left 1024 x\n"
    "1024 pixels (the rest black) become at most --colors palette entries of the console's 15-bit\n"
    "colours and at most --tiles tiles, merging similar cells so that the error over the picture is\n"
    "small. A picture that already fits is kept exactly; an 8-bit BMP that fits gives what convert\n"
    "gives. A fully transparent pixel takes colour 0. With --align the picture starts DX, DY pixels\n"
    "into the map (the margin black), and \"offset: DX DY\" is printed first: scroll the game's\n"
    "background by it to show the picture at the top-left. Writes the files named and prints \"tiles: T\n"
    "colours: C psnr: X dB\" (\"psnr: exact\" only when every pixel shows the picture's own colour), the\n"
    "PSNR over the whole picture (what an offset pushes off the map counts as lost).\n"
    "The outputs and --include are those of convert. " CompressHelp,
    Options,
    RunFit,
};
