/*
 * Settles where the compressed blocks go, then packs them. WithCompressedNames checks the options
 * and fills in missing names; AddCompressedOutputs takes its result and queues one replacement for
 * each name it finds, without checking again.
 */
#include "CliCompressed.h"

#include "CliStreams.h"
#include "Lz4Block.h"

#include <filesystem>

namespace {

// Beside the include file, with its stem: "game/track.inc" gives "game/track.map.lz4".
std::string BesideInclude(const std::string& include, std::string_view ending) {
    // Only the last extension goes: "a.b.inc" gives "a.b.map.lz4".
    std::filesystem::path path(include);
    path.replace_filename(path.stem().string() + std::string(ending));
    return path.string();
}

} // namespace

TArguments WithCompressedNames(const TArguments& arguments) {
    const std::string* mode = arguments.Find("--compress");
    if (!mode) {
        for (std::string_view option : CompressedFileOptions)
            if (arguments.Has(option)) throw TUsageError(std::string(option) + " needs --compress lz4");
        return arguments;
    }
    if (*mode != "lz4") throw TUsageError("--compress must be lz4, not \"" + *mode + "\"");
    TArguments named = arguments;
    const std::string* include = arguments.Find("--include");
    if (include && *include != StandardStream) {
        constexpr std::string_view Endings[] = {".map.lz4", ".tiles.lz4"};
        // Endings runs parallel to CompressedFileOptions, so both must keep the same order. A name
        // the user gave is left alone.
        for (std::size_t i = 0; i < std::size(CompressedFileOptions); ++i)
            if (!named.Has(CompressedFileOptions[i]))
                named.Options.emplace(std::string(CompressedFileOptions[i]),
                                      BesideInclude(*include, Endings[i]));
    }
    // Reached with no name when --include is absent or is the standard stream, which has no folder
    // to write beside. One name is enough: the other block is then not written.
    if (!named.Has("--tilemap-lz4") && !named.Has("--tiles-lz4"))
        throw TUsageError("--compress lz4 needs --include, --tilemap-lz4 FILE or --tiles-lz4 FILE");
    return named;
}

void AddCompressedOutputs(const TArguments& arguments, const TMode7Data& data,
                          std::vector<TFileReplacement>& outputs) {
    if (const std::string* path = arguments.Find("--tilemap-lz4"))
        outputs.push_back({*path, CompressLz4Block(data.Tilemap)});
    if (const std::string* path = arguments.Find("--tiles-lz4"))
        outputs.push_back({*path, CompressLz4Block(data.Tiles)});
}
