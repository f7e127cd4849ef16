#include "CliWorkspace.h"

#include "CliCompressed.h"
#include "CliMessages.h"
#include "CliStreams.h"
#include "Error.h"
#include "FitPicture.h"
#include "IncludeFile.h"
#include "Mode7Formats.h"
#include "TiledMap.h"

void RequireLoaded(TLoadResult result, const std::string& path) {
    if (result != TLoadResult::Done) throw TError("Error", RefusalText(result), path, 0);
}

namespace {

// For a BMP that the import refuses only for its compression, a second line says what takes it.
void RefuseCompressed(TByteSource& source, const std::string& name) {
    const int runLengthDepth = FittableRunLengthDepth(source);
    if (runLengthDepth == 0) return;
    throw TError("Error",
                 std::string(RefusalText(TLoadResult::BadColorDepth)) + "\n" +
                     Diagnostic(name, "the file is compressed (RLE" + std::to_string(runLengthDepth) +
                                          "): \"tarnwick-cli fit\" takes it, or save it uncompressed"),
                 name, 0);
}

} // namespace

void ImportPictureAsConvert(TMode7Data& data, const std::string& path) {
    // A Tiled map names its tileset beside it, so it is read from its file, never from a stream.
    if (path != StandardStream && IsTiledMapFileName(path))
        return OnFile(path, [&] { ImportTiledMapFile(data, path); });
    TInputFile input(path);
    OnFile(input.Name(), [&] {
        try {
            const TLoadResult result = data.ImportExactPicture(input.Source());
            if (result == TLoadResult::BadColorDepth) RefuseCompressed(input.Source(), input.Name());
            RequireLoaded(result, input.Name());
        } catch (const TError& error) {
            if (error.Kind() != ErrorKind::NotIndexed) throw;
            // Sent to fit only when fit reads it: a damaged picture is refused as fit refuses it.
            ReadFitInput(input.Source(), TFitOptions{});
            throw TError(ErrorKind::InvalidGraphic,
                         std::string(error.what()) + "; \"tarnwick-cli fit\" takes it", input.Name(), 0);
        }
    });
}

void LoadDataFiles(TMode7Data& data, const TArguments& arguments) {
    const auto load = [&](std::string_view option, std::size_t size,
                          TLoadResult (TMode7Data::*read)(std::span<const std::uint8_t>)) {
        const std::string* path = arguments.Find(option);
        if (!path) return;
        if (*path == StandardStream)
            RequireLoaded(OnFile(StandardInputName, [&] { return (data.*read)(ReadStandardInput()); }),
                          StandardInputName);
        else
            RequireLoaded(OnFile(*path, [&] { return (data.*read)(ReadFileHead(*path, size).Bytes); }),
                          *path);
    };
    // The palette comes last so that it is the one read from its own file, as in the window.
    load("--vram", TMode7Data::VRAMFileSize, &TMode7Data::ReadVRAMBytes);
    load("--tilemap", TMode7Data::TilemapFileSize, &TMode7Data::ReadTilemapBytes);
    load("--palette", TMode7Data::PaletteFileSize, &TMode7Data::ReadPaletteBytes);
}

namespace {

// The files an include file may name, by the options that name them.
constexpr std::string_view IncludedFileOptions[] = {"--vram", "--tilemap", "--palette", "--tilemap-lz4",
                                                    "--tiles-lz4"};

} // namespace

void CheckIncludeOption(const TArguments& arguments) {
    const std::string* path = arguments.Find("--include");
    if (!path) return;
    if (!IncludeLanguage(*path))
        throw TUsageError(
            "--include takes a name ending in .inc or .s (ca65), .asm (WLA-DX) or .h (C), not " +
            QuotedName(*path));
    for (std::string_view option : IncludedFileOptions)
        if (const std::string* binary = arguments.Find(option);
            binary && *binary != StandardStream && !IsIncludableName(PathFromInclude(*path, *binary)))
            throw TUsageError("--include cannot name the " + std::string(option) +
                              " file: its name has a quote, a backslash or a control character");
}

void AddIncludeOutput(const TArguments& arguments, const TMode7Data& data,
                      std::vector<TFileReplacement>& outputs) {
    const std::string* include = arguments.Find("--include");
    if (!include) return;
    constexpr std::uint64_t Sizes[] = {TMode7Data::VRAMFileSize, TMode7Data::TilemapFileSize,
                                       TMode7Data::PaletteFileSize};
    std::vector<TIncludedBinary> binaries;
    for (std::size_t i = 0; i < std::size(DataFileOptions); ++i)
        // A file sent to standard output ("-") has no name to include.
        if (const std::string* path = arguments.Find(DataFileOptions[i]); path && *path != StandardStream)
            binaries.push_back({std::string(DataFileOptions[i].substr(2)), *path, Sizes[i]});
    // The blocks are already among the outputs, packed once; the include names their exact sizes.
    const auto block = [&](std::string_view option, const std::string& kind, std::size_t planeSize) {
        const std::string* path = arguments.Find(option);
        if (!path || *path == StandardStream) return;
        for (const TFileReplacement& output : outputs)
            if (output.Path == *path) binaries.push_back({kind, *path, output.Data.size(), planeSize});
    };
    block("--tilemap-lz4", "map_lz4", data.Tilemap.size());
    block("--tiles-lz4", "tiles_lz4", data.Tiles.size());
    const std::string text =
        IncludeFileText(*include, *IncludeLanguage(*include), binaries, static_cast<int>(data.TileCount));
    outputs.push_back({*include, {text.begin(), text.end()}});
}

void AddDataOutputs(const TArguments& arguments, const TMode7Data& data,
                    std::vector<TFileReplacement>& outputs) {
    if (const std::string* path = arguments.Find("--vram"))
        outputs.push_back({*path, EncodeVRAM(data.Tilemap, data.Tiles)});
    if (const std::string* path = arguments.Find("--tilemap"))
        outputs.push_back({*path, {data.Tilemap.begin(), data.Tilemap.end()}});
    if (const std::string* path = arguments.Find("--palette"))
        outputs.push_back({*path, EncodePalette(data.Palette)});
    AddCompressedOutputs(arguments, data, outputs);
    AddIncludeOutput(arguments, data, outputs);
}
