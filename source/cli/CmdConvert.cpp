#include "CliMessages.h"
#include "CliStreams.h"
#include "CliWorkspace.h"
#include "Commands.h"
#include "Error.h"
#include "FileIO.h"
#include "Mode7Formats.h"
#include "PngReader.h"
#include "TileUsage.h"

#include <array>
#include <cstdio>
#include <span>

namespace {

constexpr std::string_view Positionals[] = {"PICTURE"};

constexpr TOption Options[] = {
    {"--vram", "FILE", "write the VRAM image (65,536 bytes: tilemap and tiles interleaved)"},
    {"--tilemap", "FILE", "write the tilemap (16,384 bytes: 128 x 128 tile numbers)"},
    {"--palette", "FILE", "write the palette (512 bytes: 256 colours, 15-bit BGR)"},
    {"--report", "FILE.json", "write which cells lost their tile and how many cells use each tile"},
    {"--include", "FILE", "write an include file naming the files written: .inc/.s ca65, .asm WLA-DX, .h C"},
    {"--strict", "", "exit with code 3 and write nothing when cells lost their tile"},
};

// "-" as one of them writes that output to standard output.
constexpr std::string_view OutputOptions[] = {"--vram", "--tilemap", "--palette", "--report"};

constexpr int ExitCellsLost = 3;

std::vector<std::uint8_t> TextBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The whole of a source, up to the bound that streams have, for a reader that takes bytes.
std::vector<std::uint8_t> ReadBounded(TByteSource& source, const std::string& name) {
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t Chunk = std::size_t{1} << 16;
    while (bytes.size() < TFileSource::MaxStreamBytes) {
        const std::size_t had = bytes.size();
        bytes.resize(had + Chunk);
        const std::size_t got = source.ReadAt(had, std::span(bytes).subspan(had));
        bytes.resize(had + got);
        if (got < Chunk && !source.TooLarge()) return bytes;
        if (got < Chunk) break;
    }
    throw TError(ErrorKind::Read, "file too large", name, 0);
}

// Palette PNGs, as artists export them, keep their own colours and indices; other PNGs are for fit.
void ImportPng(TMode7Data& data, std::span<const std::uint8_t> bytes, const std::string& name) {
    TIndexedPng png;
    if (!ReadIndexedPng(bytes, png))
        throw TError(ErrorKind::InvalidGraphic,
                     "PNG picture is not an indexed (palette) picture; \"tarnwick-cli fit\" takes it", name, 0);
    data.ImportPalettePicture(png);
}

int RunConvert(const TArguments& arguments) {
    CheckStandardOutput(arguments, OutputOptions);
    const std::string& picture = arguments.Positionals[0];
    CheckIncludeOption(arguments);
    TMode7Data data;
    const std::string named = picture == StandardStream ? StandardInputName : picture;
    OnFile(named, [&] {
        if (picture == StandardStream) {
            const std::vector<std::uint8_t> bytes = ReadStandardInput();
            if (IsPng(bytes))
                ImportPng(data, bytes, named);
            else
                RequireLoaded(data.ImportPictureFromBytes(bytes), named);
        } else {
            // One source for both kinds, so that a pipe's first bytes are looked at without being lost.
            TFileSource source(picture);
            std::array<std::uint8_t, 8> head{};
            if (IsPng(std::span(head.data(), source.ReadAt(0, head))))
                ImportPng(data, ReadBounded(source, picture), picture);
            else
                RequireLoaded(data.ImportPictureFrom(source), picture);
        }
    });

    const bool analyze = arguments.Has("--report") || arguments.Has("--strict");
    const TTileUsage usage = analyze ? AnalyzeTileUsage(data) : TTileUsage{};
    // A build tool must never see a fresh but broken file: with --strict, lost cells write nothing.
    const bool refused = arguments.Has("--strict") && !usage.LostCells.empty();
    if (!refused) {
        // All outputs are written before any is put in place, so that a run that fails on one of
        // them leaves every earlier output as it was.
        std::vector<TFileReplacement> outputs;
        if (const std::string* path = arguments.Find("--vram"))
            outputs.push_back({*path, EncodeVRAM(data.Tilemap, data.Tiles)});
        if (const std::string* path = arguments.Find("--tilemap"))
            outputs.push_back({*path, {data.Tilemap.begin(), data.Tilemap.end()}});
        if (const std::string* path = arguments.Find("--palette"))
            outputs.push_back({*path, EncodePalette(data.Palette)});
        if (const std::string* path = arguments.Find("--report"))
            outputs.push_back({*path, TextBytes(TileUsageJson(usage, data.TileCount))});
        WriteOutputs(outputs);
        WriteIncludeOption(arguments, data);
    }

    if (std::FILE* report = ReportStream(arguments, OutputOptions))
        std::fprintf(report, "tiles: %d\n", static_cast<int>(data.TileCount));
    if (data.TileCount > TMode7Data::TileSlots)
        PrintWarning(named, std::to_string(data.TileCount - TMode7Data::TileSlots) +
                                " cells lost their tile (the bank holds " + std::to_string(TMode7Data::TileSlots) +
                                " tiles; they show tile 0)");
    if (refused) {
        PrintDiagnostic(
            Diagnostic(named, std::to_string(usage.LostCells.size()) + " cells lost their tile; nothing was written"));
        return ExitCellsLost;
    }
    return 0;
}

} // namespace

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
