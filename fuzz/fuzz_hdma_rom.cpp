// Drives the HDMA writer and the ROM builder with every camera, heading count, screen-over mode and
// format the preview and rom options let through (finite positions, a height above 0, a whole
// horizon line on the screen, a field of view inside 0 to 180, 1 to 256 headings), and checks what
// the help promises: raw sets lie back to back, 1,792 bytes each; no HDMA set crosses a 32 KiB
// piece; the ROM is a power of two of at least 32 KiB. A refusal (TError) is an answer, not a find.

#include "Error.h"
#include "HdmaFormats.h"
#include "Mode7Camera.h"
#include "RomImage.h"
#include "SourceText.h"
#include "UMode7Data.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// Reads the input front to back; past its end every value is zero.
class TReader {
  public:
    TReader(const std::uint8_t* data, std::size_t size) : Data_(data), Size_(size) {}

    std::uint8_t Byte() { return At_ < Size_ ? Data_[At_++] : 0; }

    double Number() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | Byte();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    std::string Rest() {
        std::string text(reinterpret_cast<const char*>(Data_ + std::min(At_, Size_)),
                         Size_ - std::min(At_, Size_));
        At_ = Size_;
        return text;
    }

  private:
    const std::uint8_t* Data_;
    std::size_t Size_;
    std::size_t At_ = 0;
};

// What the options would refuse: the same bounds, so that only cameras a user can ask for go in.
bool Refused(const TMode7Camera& camera) {
    return !std::isfinite(camera.X) || !std::isfinite(camera.Y) || !std::isfinite(camera.Height) ||
           !(camera.Height > 0) || !std::isfinite(camera.Angle) || !std::isfinite(camera.FieldOfView) ||
           !(camera.FieldOfView > 0 && camera.FieldOfView < 180);
}

void CheckHdma(const TMode7Camera& camera, int headings, TScreenOver over, THdmaFormat format,
               const std::string& symbol) {
    int saturated = 0;
    const THdmaSet set = headings > 0 ? HeadingSet(camera, headings, over, saturated)
                                      : THdmaSet{{CameraLines(camera).Lines}, false, over};
    const std::vector<std::uint8_t> bytes = EncodeHdmaSet(set, format, symbol);
    if (format == THdmaFormat::Raw) Require(bytes.size() == set.Lines.size() * 1792);
    if (format == THdmaFormat::Hdma && headings > 0) {
        // Every set lies within one piece, and the file holds the last one whole.
        const std::size_t setSize =
            EncodeHdmaSet({{set.Lines[0]}, false, over}, THdmaFormat::Hdma, symbol).size();
        const std::vector<std::size_t> offsets = HeadingSetOffsets(setSize, set.Lines.size());
        for (std::size_t offset : offsets)
            Require(offset / HeadingPieceBytes == (offset + setSize - 1) / HeadingPieceBytes);
        Require(bytes.size() >= offsets.back() + setSize);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TReader in(data, size);
    TMode7Camera camera;
    camera.X = in.Number();
    camera.Y = in.Number();
    camera.Height = in.Number();
    camera.Angle = in.Number();
    camera.Horizon = in.Byte() % Mode7Screen::Height;
    camera.FieldOfView = in.Number();
    const TScreenOver over = static_cast<TScreenOver>(in.Byte() % 3);
    const int headings = in.Byte() % (MaxHeadings + 1); // 0: the one camera
    const auto format = static_cast<THdmaFormat>(in.Byte() % 5);
    const bool rom = in.Byte() % 4 == 0;
    const std::string name = in.Rest();
    if (Refused(camera)) return 0;

    try {
        CheckHdma(camera, headings, over, format, SourceSymbol(name.empty() ? "m.bin" : name));
    } catch (const TError&) {
    }
    if (!rom || !RomProgramAvailable()) return 0;
    try {
        static const TMode7Data workspace;
        const TRom built = BuildRom(workspace, {camera, over, headings == 0 ? 64 : headings, name});
        const std::size_t romSize = built.Bytes.size();
        Require(romSize >= 0x8000 && (romSize & (romSize - 1)) == 0);
        Require(built.StartHeading >= 0 && built.StartHeading < (headings == 0 ? 64 : headings));
    } catch (const TError&) {
    }
    return 0;
}
