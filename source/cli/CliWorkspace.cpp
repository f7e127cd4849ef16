#include "CliWorkspace.h"

#include "CliMessages.h"
#include "Error.h"
#include "IncludeFile.h"

#include <filesystem>

void RequireLoaded(TLoadResult result, const std::string& path) {
    if (result != TLoadResult::Done) throw TError("Error", RefusalText(result), path, 0);
}

void LoadDataFiles(TMode7Data& data, const TArguments& arguments) {
    // The palette comes last so that it is the one read from its own file, as in the window.
    if (const std::string* path = arguments.Find("--vram"))
        RequireLoaded(OnFile(*path, [&] { return data.ReadVRAMFile(*path); }), *path);
    if (const std::string* path = arguments.Find("--tilemap"))
        RequireLoaded(OnFile(*path, [&] { return data.ReadTilemapFile(*path); }), *path);
    if (const std::string* path = arguments.Find("--palette"))
        RequireLoaded(OnFile(*path, [&] { return data.ReadPaletteFile(*path); }), *path);
}

void CheckIncludeOption(const TArguments& arguments) {
    const std::string* path = arguments.Find("--include");
    if (!path) return;
    if (!IncludeLanguage(*path))
        throw TUsageError(
            "--include takes a name ending in .inc or .s (ca65), .asm (WLA-DX) or .h (C), not \"" + *path +
            "\"");
    for (const char* option : {"--vram", "--tilemap", "--palette"})
        if (const std::string* binary = arguments.Find(option);
            binary && *binary != "-" && !IsIncludableName(PathFromInclude(*path, *binary)))
            throw TUsageError(std::string("--include cannot name the ") + option +
                              " file: its name has a quote, a backslash or a control character");
}

void WriteIncludeOption(const TArguments& arguments, const TMode7Data& data) {
    const std::string* include = arguments.Find("--include");
    if (!include) return;
    std::vector<TIncludedBinary> binaries;
    for (const char* kind : {"vram", "tilemap", "palette"})
        // A file sent to standard output ("-") has no name to include.
        if (const std::string* path = arguments.Find(std::string("--") + kind); path && *path != "-")
            binaries.push_back({kind, *path, std::filesystem::file_size(*path)});
    WriteIncludeFile(*include, binaries, static_cast<int>(data.TileCount));
}
