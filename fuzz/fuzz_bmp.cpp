// Imports arbitrary bytes as a picture. Besides what the sanitizers catch, checks that a refused or
// failed import changes nothing and that a completed one leaves a consistent workspace. The same
// bytes are read as a true-colour picture too, which must stay within its square with alpha 0 or 255.

#include "BmpRgba.h"
#include "Error.h"
#include "UMode7Data.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

bool SameWorkspace(const TMode7Data& a, const TMode7Data& b) {
    return a.Palette == b.Palette && a.TileCount == b.TileCount && a.Tilemap == b.Tilemap &&
           a.Tiles == b.Tiles && a.MapPicture.ColorTable == b.MapPicture.ColorTable &&
           std::memcmp(a.MapPicture.Data(), b.MapPicture.Data(), a.MapPicture.ByteCount()) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One workspace for the whole run, as in the window: each import starts from the last one's result.
    static TMode7Data workspace;
    static TMode7Data before;
    before = workspace;
    bool completed = false;
    try {
        completed =
            workspace.ImportPictureFromBytes(std::span<const std::uint8_t>(data, size)) == TLoadResult::Done;
    } catch (const TError&) {
    }
    if (!completed) {
        Require(SameWorkspace(workspace, before));
    } else {
        Require(workspace.TileCount >= 1 && workspace.TileCount <= TMode7Data::CellCount);
        Require(workspace.MapPicture.ColorTable == workspace.Palette);
    }

    try {
        const TRgbaPicture picture = ReadBmpRgba(std::span<const std::uint8_t>(data, size));
        Require(picture.Width >= 1 && picture.Width <= TRgbaPicture::MaxSide && picture.Height >= 1 &&
                picture.Height <= TRgbaPicture::MaxSide);
        Require(picture.Pixels.size() == static_cast<std::size_t>(picture.Width) * picture.Height * 4);
        for (std::size_t i = 3; i < picture.Pixels.size(); i += 4)
            Require(picture.Pixels[i] == 0 || picture.Pixels[i] == 255);
    } catch (const TError&) {
    }
    return 0;
}
