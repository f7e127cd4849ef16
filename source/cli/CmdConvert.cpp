#include "CliWorkspace.h"
#include "Commands.h"
#include "Error.h"
#include "FileIO.h"
#include "PngReader.h"
#include "TileUsage.h"

#include <cstdio>

namespace {

constexpr std::string_view Positionals[] = {"PICTURE"};

constexpr TOption Options[] = {
    {"--vram", "FILE", "write the VRAM image (65,536 bytes: tilemap and tiles interleaved)"},
    {"--tilemap", "FILE", "write the tilemap (16,384 bytes: 128 x 128 tile numbers)"},
    {"--palette", "FILE", "write the palette (512 bytes: 256 colours, 15-bit BGR)"},
    {"--report", "FILE.json", "write which cells lost their tile and how many cells use each tile"},
    {"--strict", "", "exit with code 3 when cells lost their tile (the files are written all the same)"},
};

constexpr int ExitCellsLost = 3;

int RunConvert(const TArguments& arguments) {
    const std::string& picture = arguments.Positionals[0];
    TMode7Data data;
    const std::vector<std::uint8_t> bytes = ReadWholeFile(picture);
    if (IsPng(bytes)) {
        // Palette PNGs, as artists export them, keep their own colours and indices.
        TIndexedPng png;
        if (!ReadIndexedPng(bytes, png))
            throw TError(ErrorKind::InvalidGraphic,
                         "PNG picture is not an indexed (palette) picture; \"tarnwick-cli fit\" takes it: " +
                             picture);
        data.ImportPalettePicture(png);
    } else {
        RequireLoaded(data.ImportPictureFromBytes(bytes), picture);
    }
    if (const std::string* path = arguments.Find("--vram")) data.WriteVRAMFile(*path);
    if (const std::string* path = arguments.Find("--tilemap")) data.WriteTilemapFile(*path);
    if (const std::string* path = arguments.Find("--palette")) data.WritePaletteFile(*path);

    std::printf("tiles: %d\n", static_cast<int>(data.TileCount));
    if (data.TileCount > TMode7Data::TileSlots)
        std::fprintf(stderr,
                     "warning: %d cells lost their tile (the bank holds %d tiles; they show tile 0)\n",
                     static_cast<int>(data.TileCount - TMode7Data::TileSlots), TMode7Data::TileSlots);

    if (!arguments.Has("--report") && !arguments.Has("--strict"))
        return 0;
    const TTileUsage usage = AnalyzeTileUsage(data);
    if (const std::string* path = arguments.Find("--report")) {
        const std::string json = TileUsageJson(usage, data.TileCount);
        ReplaceFileAtomically(*path, std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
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
    "Imports a BMP picture of 1, 4 or 8 bits per pixel as the window's \"picture\" button does, or a\n"
    "palette PNG of 1, 2, 4 or 8 bits with its own colours and indices (other PNGs: use fit): its\n"
    "top-left 1024 x 1024 pixels are cut into 8 x 8 cells and each distinct cell is kept once as a\n"
    "tile. Writes the files named and prints \"tiles: N\". Up to 256, N is the number of distinct\n"
    "cells. The bank holds 256 tiles: every later cell that matches none of them shows tile 0 and\n"
    "adds one to N, and a warning on standard error says how many cells lost their tile.\n"
    "--report writes a JSON object: {\"tiles\": N, \"stored\": min(N, 256), \"lost_cells\": [[column,\n"
    "row], ...] in scan order, \"tile_uses\": [cells per tile number, 256 counts]}.",
    Options,
    RunConvert,
};
