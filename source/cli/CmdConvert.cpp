/*
 * Turns one picture into Mode 7 data files for a game's build. RunConvert settles names and usage
 * first, imports the picture into a single TMode7Data, and analyses tile usage just when an option
 * needs it. It gathers the outputs in memory and hands them to one WriteOutputs call, unless
 * --strict refuses the picture. The count line and the warning follow the writing, and the exit
 * code tells a script whether a strict run was refused.
 */
#include "CliCompressed.h"
#include "CliMessages.h"
#include "CliStreams.h"
#include "CliWorkspace.h"
#include "Commands.h"
#include "Error.h"
#include "FileIO.h"
#include "TileUsage.h"

#include <cstdio>

namespace {

constexpr std::string_view Positionals[] = {"PICTURE"};

// An option added here that writes a file must also go into WrittenOptions below, and into
// OutputOptions if "-" may name it. Otherwise the clash check and the choice of report stream do
// not know about it.
constexpr TOption Options[] = {
    {"--vram", "FILE", "write the VRAM image (65,536 bytes: tilemap and tiles interleaved)"},
    {"--tilemap", "FILE", "write the tilemap (16,384 bytes: 128 x 128 tile numbers)"},
    {"--palette", "FILE", "write the palette (512 bytes: 256 colours, 15-bit BGR)"},
    CompressOption,
    TilemapLz4Option,
    TilesLz4Option,
    {"--report", "FILE.json", "write which cells lost their tile and how many cells use each tile"},
    {"--include", "FILE", "write an include file naming the files written: .inc/.s ca65, .asm WLA-DX, .h C"},
    {"--strict", "", "exit with code 3 and write nothing when cells lost their tile"},
};

// "-" as one of them writes that output to standard output.
constexpr std::string_view OutputOptions[] = {"--vram",        "--tilemap",   "--palette",
                                              "--tilemap-lz4", "--tiles-lz4", "--report"};
// Every file written, for the check that none of them is the picture or another output.
constexpr std::string_view WrittenOptions[] = {"--vram",      "--tilemap", "--palette", "--tilemap-lz4",
                                               "--tiles-lz4", "--report",  "--include"};

// Kept apart from exit code 1, which an error gives, so that a build script can tell a picture
// with too many tiles from a run that failed.
constexpr int ExitCellsLost = 3;

// Copies the characters as they are, without a terminating zero: the text {} becomes two bytes.
std::vector<std::uint8_t> TextBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Lost cells alone still return 0, with a warning; --strict turns them into ExitCellsLost. Bad
// usage and refused pictures leave as exceptions from the calls below.
int RunConvert(const TArguments& given) {
    // Must come first: the clash check, the outputs and the report stream all have to work from
    // the names in the arguments returned here, not from those in given.
    const TArguments arguments = WithCompressedNames(given);
    const std::string& picture = arguments.Positionals[0];
    CheckIncludeOption(arguments);
    const TNamedFile inputs[] = {{"PICTURE", picture}};
    CheckFiles(inputs, NamedFiles(arguments, WrittenOptions));
    TMode7Data data;
    ImportPictureAsConvert(data, picture);

    // These two options are the sole readers of usage. Without them it stays empty, which does not
    // mean that no cell was lost; the warning further down therefore counts from TileCount
    // instead.
    const bool analyze = arguments.Has("--report") || arguments.Has("--strict");
    const TTileUsage usage = analyze ? AnalyzeTileUsage(data) : TTileUsage{};
    // A build tool must never see a fresh but broken file: with --strict, lost cells write nothing.
    const bool refused = arguments.Has("--strict") && !usage.LostCells.empty();
    if (!refused) {
        // All outputs, the include file with them, are written before any is put in place, so that
        // a run that fails on one of them leaves every earlier output as it was.
        std::vector<TFileReplacement> outputs;
        AddDataOutputs(arguments, data, outputs);
        // The tile count goes in uncapped, so that the report can show both the full number and
        // the number stored.
        if (const std::string* path = arguments.Find("--report"))
            outputs.push_back({*path, TextBytes(TileUsageJson(usage, data.TileCount))});
        WriteOutputs(outputs);
    }

    // ReportStream is handed the options that can take standard output. When it returns null the
    // count line is simply left out.
    if (std::FILE* report = ReportStream(arguments, OutputOptions))
        std::fprintf(report, "tiles: %d\n", static_cast<int>(data.TileCount));
    const std::string named = picture == StandardStream ? StandardInputName : picture;
    // TileCount grows by one for each cell that finds no free slot, so the excess counts cells and
    // not distinct tiles: a count of 300 with 256 slots means 44 cells lost.
    if (data.TileCount > TMode7Data::TileSlots)
        PrintWarning(named, std::to_string(data.TileCount - TMode7Data::TileSlots) +
                                " cells lost their tile (the bank holds " +
                                std::to_string(TMode7Data::TileSlots) + " tiles; they show tile 0)");
    // The count line is printed for a refused run too; this message adds that no file was touched.
    if (refused) {
        PrintDiagnostic(Diagnostic(named, std::to_string(usage.LostCells.size()) +
                                              " cells lost their tile; nothing was written"));
        return ExitCellsLost;
    }
    return 0;
}

} // namespace

// CompressHelp is joined to the text by the compiler, so it has to remain a macro that expands to
// a string literal.
const TCommand ConvertCommand{
    "convert",
    Positionals,
    "Imports a BMP picture of 1, 4 or 8 bits per pixel (\"-\" reads it from standard input) as the\n"
    "window's \"picture\" button does, or a palette PNG of 1, 2, 4 or 8 bits with its own colours and\n"
    "indices (other PNGs: use fit): its top-left 1024 x 1024 pixels are cut into 8 x 8 cells and each\n"
    "distinct cell is kept once as a tile. Writes the files named and prints \"tiles: N\". Up to 256,\n"
    "N is the number of distinct cells. The bank holds 256 tiles: every later cell that matches none\n"
    "of them shows tile 0 and adds one to N, and a warning on standard error says how many cells lost\n"
    "their tile.\n"
    "A Tiled map (.tmx, or .tmj in Tiled's JSON) of 8 x 8 tiles, at most 128 x 128 cells, one tile\n"
    "layer and one tileset with a PNG image (in the map or in a .tsx or .tsj file) is read as the\n"
    "picture its tiles draw: the palette is the image's own (a palette PNG) or the console colours of\n"
    "the tiles the map uses (at most 256; fit reduces more), empty cells are black. Flipped or rotated\n"
    "tiles, other tile sizes, more layers or tilesets are refused. A map written by render --tmx keeps\n"
    "its tile numbers, tiles and palette.\n"
    "--report writes a JSON object: {\"tiles\": N, \"stored\": min(N, 256), \"lost_cells\": [[column,\n"
    "row], ...] in scan order, \"tile_uses\": [cells per tile number, 256 counts]}.\n"
    "--include writes a source file for the game's build, its language from its ending: .inc or .s\n"
    "for ca65, .asm for WLA-DX, .h for C. Its symbols begin with the file's stem (\"track.inc\": track_):\n"
    "track_tile_count, and for each file written track_vram, track_tilemap, track_palette with\n"
    "track_vram_size and so on (in capitals for C's macros). The assemblers get .incbin with the path\n"
    "from the include file's folder, the VRAM image as two 32 KiB halves track_vram_lo and\n"
    "track_vram_hi in segments (WLA-DX: sections) TRACK_VRAM_LO and TRACK_VRAM_HI, the rest in\n"
    "TRACK_DATA, so that a LoROM game links them; C gets extern declarations whose bytes the build\n"
    "links in.\n" CompressHelp,
    Options,
    RunConvert,
};
