#include "BmpReader.h"
#include "Error.h"
#include "FitPicture.h"
#include "FitQuality.h"
#include "PngReader.h"

#include <algorithm>
#include <string>

namespace {

// An indexed BMP's top-left part in true colour; an index past the colour table is black.
TRgbaPicture IndexedBmpRgba(const TBmpReader& reader) {
    TRgbaPicture picture;
    picture.SourceWidth = static_cast<int>(std::min<std::int64_t>(reader.Width(), 1 << 30));
    picture.SourceHeight = static_cast<int>(std::min<std::int64_t>(reader.Height(), 1 << 30));
    picture.Width = static_cast<int>(std::min<std::int64_t>(reader.Width(), TRgbaPicture::MaxSide));
    picture.Height = static_cast<int>(std::min<std::int64_t>(reader.Height(), TRgbaPicture::MaxSide));
    picture.Pixels.assign(std::size_t(picture.Width) * picture.Height * 4, 0);
    const std::span<const TColorEntry> table = reader.ColorTable();
    std::vector<std::uint8_t> row(picture.Width);
    for (int y = 0; y < picture.Height; ++y) {
        reader.ReadRow(y, row);
        for (int x = 0; x < picture.Width; ++x) {
            std::uint8_t* out = &picture.Pixels[(std::size_t(y) * picture.Width + x) * 4];
            const TColorEntry colour = row[x] < table.size() ? table[row[x]] : TColorEntry{};
            out[0] = colour.Red;
            out[1] = colour.Green;
            out[2] = colour.Blue;
            out[3] = 255;
        }
    }
    return picture;
}

int ColoursUsed(const TIndexedPicture& map) {
    std::array<bool, 256> used{};
    for (std::size_t i = 0; i < map.ByteCount(); ++i)
        used[map.Data()[i]] = true;
    return static_cast<int>(std::count(used.begin(), used.end(), true));
}

} // namespace

TFitResult FitPictureFile(std::span<const std::uint8_t> bytes, const TFitOptions& options,
                          const TFitControl& control) {
    if (IsPng(bytes)) return FitPicture(ReadPngRgba(bytes), options, control);
    if (bytes.empty()) throw TError(ErrorKind::Read, RefusalText(TLoadResult::FileTooSmall));
    const TBmpReader reader(bytes);
    if (!reader.IsIndexed())
        throw TError(ErrorKind::InvalidGraphic, "BMP picture of " + std::to_string(reader.BitsPerPixel()) +
                                                    " bits per pixel cannot be fitted yet: save it as PNG");
    const TRgbaPicture picture = IndexedBmpRgba(reader);
    if (reader.BitsPerPixel() == 8) {
        // A picture the import already takes whole is taken exactly as the import takes it.
        auto imported = std::make_unique<TMode7Data>();
        if (imported->ImportPictureFromBytes(bytes) == TLoadResult::Done &&
            imported->TileCount <= options.Tiles && ColoursUsed(imported->MapPicture) <= options.Colors) {
            TFitResult result;
            result.Quality = MeasureFit(*imported, picture);
            result.Data = std::move(imported);
            return result;
        }
    }
    return FitPicture(picture, options, control);
}
