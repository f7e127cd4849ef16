#include "CliWorkspace.h"
#include "Commands.h"
#include "FileIO.h"
#include "TileUsage.h"

#include <cstdio>

namespace {

constexpr std::string_view Positionals[] = {"PICTURE"};

constexpr TOption Options[] = {
    {"--vram", "FILE", "write the VRAM image (65,536 bytes: tilemap and tiles interleaved)"},
    {"--tilemap", "FILE", "write the tilemap (16,384 bytes: 128 x 128 tile numbers)"},
    {"--palette", "FILE", "write the palette (512 bytes: 256 colours, 15-bit BGR)"},
    {"--report", "FILE.json", "write which cells lost their tile and how many cells use each tile"},
    {"--include", "FILE", "write an include file naming the files written: .inc/.s ca65, .asm WLA-DX, .h C"},
    {"--strict", "", "exit with code 3 when cells lost their tile (the files are written all the same)"},
};

constexpr int ExitCellsLost = 3;

int RunConvert(const TArguments& arguments) {
    const std::string& picture = arguments.Positionals[0];
    CheckIncludeOption(arguments);
    TMode7Data data;
    RequireLoaded(data.ImportPicture(picture), picture);
    if (const std::string* path = arguments.Find("--vram")) data.WriteVRAMFile(*path);
    if (const std::string* path = arguments.Find("--tilemap")) data.WriteTilemapFile(*path);
    if (const std::string* path = arguments.Find("--palette")) data.WritePaletteFile(*path);
    WriteIncludeOption(arguments, data);

    std::printf("tiles: %d\n", static_cast<int>(data.TileCount));
    if (data.TileCount > TMode7Data::TileSlots)
        std::fprintf(stderr,
                     "warning: %d cells lost their tile (the bank holds %d tiles; they show tile 0)\n",
                     static_cast<int>(data.TileCount - TMode7Data::TileSlots), TMode7Data::TileSlots);

    if (!arguments.Has("--report") && !arguments.Has("--strict")) return 0;
    const TTileUsage usage = AnalyzeTileUsage(data);
    if (const std::string* path = arguments.Find("--report")) {
        const std::string json = TileUsageJson(usage, data.TileCount);
        ReplaceFileAtomically(*path,
                              std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
    }
    if (arguments.Has("--strict") && !usage.LostCells.empty()) {
        std::fprintf(stderr, "%d cells lost their tile\n", static_cast<int>(usage.LostCells.size()));
        return ExitCellsLost;
    }
    return 0;
}

} // namespace

const TCommand ConvertCommand{
    "convert",
    Positionals,
    "Imports a BMP picture of 1, 4 or 8 bits per pixel as the window's \"picture\" button does: its\n"
    "top-left 1024 x 1024 pixels are cut into 8 x 8 cells and each distinct cell is kept once as a\n"
    "tile. Writes the files named and prints \"tiles: N\". Up to 256, N is the number of distinct\n"
    "cells. The bank holds 256 tiles: every later cell that matches none of them shows tile 0 and\n"
    "adds one to N, and a warning on standard error says how many cells lost their tile.\n"
    "--report writes a JSON object: {\"tiles\": N, \"stored\": min(N, 256), \"lost_cells\": [[column,\n"
    "row], ...] in scan order, \"tile_uses\": [cells per tile number, 256 counts]}.\n"
    "--include writes a source file for the game's build, its language from its ending: .inc or .s\n"
    "for ca65, .asm for WLA-DX, .h for C. Its symbols begin with the file's stem (\"track.inc\": track_):\n"
    "track_tile_count, and for each file written track_vram, track_tilemap, track_palette with\n"
    "track_vram_size and so on (in capitals for C's macros). The assemblers get .incbin with the path\n"
    "from the include file's folder; C gets extern declarations whose bytes the build links in.",
    Options,
    RunConvert,
};
