// Reads arbitrary bytes as a Tiled map (XML or JSON). A tileset file that the map names is the same
// bytes again, so that the tileset readers are reached too; its image is a fixed small palette PNG
// of four tiles, so that inputs that parse go on to be drawn and reduced. Besides what the
// sanitizers catch, checks that a map that is read leaves a whole workspace.

#include "Error.h"
#include "PngBuilder.h"
#include "TiledMap.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

const std::vector<std::uint8_t>& TilesetImage() {
    static const std::vector<std::uint8_t> png = [] {
        TPngFile file;
        file.Width = 16;
        file.Height = 16;
        file.ColorType = 3;
        file.Palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        for (int i = 0; i < 256; ++i)
            file.Samples.push_back(static_cast<std::uint16_t>((i / 8 + i / 64) % 4));
        return BuildPng(file);
    }();
    return png;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    TMode7Data workspace;
    try {
        ImportTiledMap(workspace, bytes, [&](const std::string& path) {
            if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".png") == 0) return TilesetImage();
            return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        });
        Require(workspace.TileCount >= 0 && workspace.TileCount <= TMode7Data::CellCount);
        Require(workspace.MapPicture.Width() == TMode7Data::MapSide &&
                workspace.MapPicture.Height() == TMode7Data::MapSide);
    } catch (const TError&) {
    }
    return 0;
}
