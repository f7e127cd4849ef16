#include "CliCamera.h"
#include "CliMessages.h"
#include "CliStreams.h"
#include "CliWorkspace.h"
#include "Commands.h"
#include "EngineProject.h"
#include "Error.h"
#include "FileIO.h"
#include "FitPicture.h"
#include "FitQuality.h"
#include "HdmaFormats.h"
#include "JpegReader.h"
#include "PngReader.h"
#include "RomImage.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// A headerless LoROM image; ".smc" would promise the copier header this ROM does not have.
constexpr std::string_view RomEndings[] = {".sfc"};

constexpr std::array<TOption, 4> InputOptions = {{
    {"--out", "GAME.sfc", "write the ROM there", true, {}, RomEndings},
    {"--vram", "FILE", "instead of a picture: read tiles and tilemap from a VRAM image"},
    {"--tilemap", "FILE", "then read the tilemap"},
    {"--palette", "FILE", "then read the palette"},
}};
constexpr std::array<TOption, 5> RomOptions = {{
    {"--headings", "N", "the table-driven flight with N heading tables, 1 to 256, a full turn"},
    {"--turn-time", "SECONDS", "the engine's flight: seconds for a full turn, 0.1 to 1000 (4)"},
    {"--project", "DIR", "the engine's flight: also write its ca65 project into DIR (new or empty)"},
    {"--sky", "COLOUR", "the engine's flight: paint above the horizon #RRGGBB, or TOP:BOTTOM a gradient"},
    {"--title", "TEXT", "the title in the ROM's header (the picture's name; TARNWICK for data files)"},
}};
constexpr auto Options = JoinOptions(InputOptions, CameraOptions, RomOptions);

constexpr std::string_view OutputOptions[] = {"--out"};
constexpr std::string_view DataFilesTitle = "TARNWICK";

// --sky COLOUR (one colour) or TOP:BOTTOM (a gradient), each #RRGGBB.
TEngineSky SkyFromText(const std::string& text) {
    const std::optional<TEngineSky> sky = EngineSkyFromText(text);
    if (!sky)
        throw TUsageError("--sky takes a colour #RRGGBB or a gradient TOP:BOTTOM (#RRGGBB:#RRGGBB), not " +
                          text);
    return *sky;
}

// The picture as convert takes it; a picture that only fit takes (a PNG without a palette, a BMP
// of 16 to 32 bits) is fitted with fit's defaults, and fit's line is printed.
std::unique_ptr<TMode7Data> LoadPicture(const std::string& picture, std::FILE* report) {
    auto data = std::make_unique<TMode7Data>();
    TFitInput toFit;
    {
        // Read as convert and fit read it: only what is kept, a stream no further than its bound.
        TInputFile input(picture);
        TByteSource& source = input.Source();
        std::array<std::uint8_t, 8> head{};
        bool needsFit = false;
        const std::span<const std::uint8_t> start(head.data(), source.ReadAt(0, head));
        if (IsJpeg(start)) {
            needsFit = true;
        } else if (IsPng(start)) {
            TIndexedPng png;
            needsFit = !ReadIndexedPng(source, png);
            if (!needsFit) data->ImportPalettePicture(png);
        } else {
            const TLoadResult result = data->ImportPictureFrom(source);
            needsFit = result == TLoadResult::BadColorDepth;
            if (!needsFit) RequireLoaded(result, input.Name());
        }
        if (!needsFit) {
            if (report) std::fprintf(report, "tiles: %d\n", static_cast<int>(data->TileCount));
            if (data->TileCount > TMode7Data::TileSlots)
                PrintWarning(input.Name(), std::to_string(data->TileCount - TMode7Data::TileSlots) +
                                               " cells lost their tile (they show tile 0)");
            return data;
        }
        toFit = OnFile(input.Name(), [&] { return ReadFitInput(source, TFitOptions{}); });
    }
    TFitResult fitted = FitPicture(std::move(toFit), TFitOptions{});
    if (report)
        std::fprintf(report, "tiles: %d colours: %d psnr: %s\n", fitted.Quality.TilesUsed,
                     fitted.Quality.ColorsUsed, PsnrText(fitted.Quality).c_str());
    return std::move(fitted.Data);
}

int RunRom(const TArguments& arguments) {
    // Everything the command line says is checked before any file is touched.
    TRomOptions options;
    options.Camera = CameraFromArguments(arguments);
    for (const char* axis : {"--x", "--y"})
        InRange(NumberOption(arguments, axis, 512), axis, -RomPositionLimit, RomPositionLimit - 1.0 / 256,
                false);
    options.Over = OverFromArguments(arguments);
    const bool engine = !arguments.Has("--headings");
    for (const char* option : {"--turn-time", "--project", "--sky"})
        if (!engine && arguments.Has(option))
            throw TUsageError(std::string(option) + " is for the engine's flight, not --headings");
    const std::string* project = arguments.Find("--project");
    if (project) RequireNewFolder(*project);
    options.Headings = engine ? 1 : HeadingsFromArguments(arguments, 1);
    std::optional<TEngineSky> sky;
    if (const std::string* text = arguments.Find("--sky")) sky = SkyFromText(*text);
    const double turnTime = InRange(NumberOption(arguments, "--turn-time", 4.0), "--turn-time",
                                    MinTurnSeconds, MaxTurnSeconds, false);
    const bool dataFiles =
        arguments.Has("--vram") || arguments.Has("--tilemap") || arguments.Has("--palette");
    const bool picture = !arguments.Positionals.empty();
    if (picture == dataFiles)
        throw TUsageError(picture ? "rom takes a PICTURE or data files, not both"
                                  : "rom needs a PICTURE or data files (--vram, --tilemap, --palette)");
    // The ROM must not be written over what it is made from, and one "-" at most each way.
    std::vector<TNamedFile> inputs = NamedFiles(arguments, DataFileOptions);
    if (picture) inputs.push_back({"PICTURE", arguments.Positionals[0]});
    CheckFiles(inputs, NamedFiles(arguments, OutputOptions));
    if (!RomProgramAvailable()) throw TError(std::string(RomProgramMissingText));

    std::FILE* report = ReportStream(arguments, OutputOptions);
    std::unique_ptr<TMode7Data> data;
    if (picture) {
        const std::string& path = arguments.Positionals[0];
        data = OnFile(path == StandardStream ? std::string(StandardInputName) : path,
                      [&] { return LoadPicture(path, report); });
        options.Title = path == StandardStream ? std::string(DataFilesTitle)
                                               : std::filesystem::path(path).stem().string();
    } else {
        data = std::make_unique<TMode7Data>();
        LoadDataFiles(*data, arguments);
        options.Title = DataFilesTitle;
    }
    if (const std::string* title = arguments.Find("--title")) options.Title = *title;

    TRom rom = engine ? BuildEngineRom(*data, {options.Camera, options.Over, turnTime, options.Title, sky})
                      : BuildRom(*data, options);
    const std::string& out = *arguments.Find("--out");
    std::vector<TFileReplacement> outputs;
    if (project) outputs = EngineProjectOutputs(rom, out, *project);
    outputs.push_back({out, std::move(rom.Bytes)});
    if (project)
        WriteIntoNewFolder(*project, [&] { WriteOutputs(outputs); });
    else
        WriteOutputs(outputs);
    if (rom.SaturatedLines > 0)
        PrintWarning({}, std::to_string(rom.SaturatedLines) +
                             " lines of the heading tables needed matrix values beyond 16 bits; they were "
                             "held at the limit and show the ground too near (lower the camera)");
    return 0;
}

} // namespace

const TCommand RomCommand{
    "rom",
    {},
    "Writes a Super Nintendo ROM that flies over the map: the PICTURE (taken as convert takes it; a\n"
    "picture that only fit takes is fitted with fit's defaults and fit's line is printed), or the data\n"
    "files, loaded as render loads them. The ROM is a LoROM image with the header's title from --title\n"
    "or the picture's name in capitals, NTSC: of 128 KiB or more with --headings (a power of two), else\n"
    "the smallest power of two of 32 KiB or more that holds the program and the map, packed as two LZ4\n"
    "blocks that the ROM unpacks into video memory before it turns the screen on.\n"
    "Without --headings the ROM runs the camera engine (a frame equal to preview --engine's): joypad 1\n"
    "turns with Left/Right (a full turn in --turn-time seconds), moves one map pixel forward/back with\n"
    "Up/Down, lowers/raises the camera half a pixel with L/R (4 to 512), moves the horizon a line\n"
    "up/down with X/B (0 to 223) and Start goes back to the start camera; buttons held together act\n"
    "together, once every frame, and the frame after shows it. Work RAM ($7E0000 on, little-endian):\n"
    "$0200 the frame counter (32 bits), $0204 X and $0208 Y in 1/256 map pixels (signed 32 bits; the\n"
    "picture shows the whole pixel), $020C the height in 1/16 pixel, $020E the heading (65536 a turn,\n"
    "1024 headings drawn), $0210 the horizon line, $0212 the scan lines the engine's last update took\n"
    "(16 bits each). The camera options are rounded to the engine's steps; --fov is fixed (59.94).\n"
    "--sky paints the lines above the horizon instead of the palette's colour 0: one colour #RRGGBB,\n"
    "or TOP:BOTTOM, a vertical gradient from TOP on the first line to BOTTOM above the horizon (a new\n"
    "colour every four lines, by HDMA); the colours are snapped to the console's 15 bits. Work RAM\n"
    "holds the sky at $0220 (top) and $0222 (bottom), 15-bit colours, and $0224 (16 bits, non-zero\n"
    "while the sky is painted).\n"
    "--project DIR writes, beside the ROM, the engine's ca65 project into DIR (made if missing; a\n"
    "folder that holds anything is refused): the flight, the engine and the LZ4 decoder as source\n"
    "(fly.s, video.inc, engine.s, engine_tables.inc, lz4.s), map.inc with the map's values, palette\n"
    "and header, the map's LZ4 blocks tilemap.lz4 and tiles.lz4, the linker configuration fly.cfg\n"
    "(LoROM, 32 KiB banks), a Makefile and checksum.sh (the image cut to its size, the checksum).\n"
    "`make -C DIR` with cc65 rebuilds the same ROM, byte for byte, under the ROM's name (characters\n"
    "other than letters, digits and . _ - + become _); a game starts from fly.s.\n"
    "With --headings N (the table-driven flight), from its fourth frame on it shows the frame that\n"
    "preview draws for the camera options, at the\n"
    "heading of the set nearest --angle and the position rounded down to whole pixels; the lines above\n"
    "the horizon show the backdrop (colour 0). It holds --headings N sets of tables, heading k turned\n"
    "k * 360 / N degrees. Joypad 1, read every frame: Right turns to the next heading, Left to the one\n"
    "before; Up moves the camera one map pixel forward along the heading (the step rounded to 1/256\n"
    "pixel), Down one back; the height stays. The frame after a held button shows its effect.\n"
    "The camera stands from -2048 to below 2048 on both axes; with wrap its position goes round within\n"
    "0 to 1024 (the plane repeats), otherwise it stops at those limits.\n"
    "Work RAM holds the camera: $7E0100 the heading index (byte), $7E0101 X and $7E0105 Y in 1/256 map\n"
    "pixels (signed 32-bit, little-endian); the registers take their whole-pixel part.",
    Options,
    RunRom,
    "PICTURE",
};
