// Decodes arbitrary bytes as cells from the clipboard, as a paste takes them from any program.
// A clip that decodes encodes back to the same bytes (the format has one spelling), and its pixels
// pasted into a fresh workspace draw exactly those pixels unless the report says what did not fit.

#include "CellClip.h"
#include "PixelPaste.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const std::optional<TCellClip> clip = DecodeCellClip(input);
    if (!clip) return 0;
    const std::vector<std::uint8_t> again = EncodeCellClip(*clip);
    Require(std::equal(again.begin(), again.end(), input.begin(), input.end()));

    TMode7Data workspace;
    const TPixelPaste paste = PastePixels(workspace, clip->Pixels, 0, 0);
    Require(paste.Report.Cells == clip->Pixels.Columns * clip->Pixels.Rows);
    if (paste.Report.CellsWithoutSlot == 0 && paste.Report.NearestColours == 0)
        Require(CopyCellPixels(workspace, {0, 0, clip->Pixels.Columns - 1, clip->Pixels.Rows - 1}) ==
                clip->Pixels);
    return 0;
}
