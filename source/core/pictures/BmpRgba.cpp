#include "BmpRgba.h"

#include "BmpReader.h"
#include "Error.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Clamps a side that the header gives (already known positive) to what is kept.
int Kept(std::int64_t side) {
    return static_cast<int>(std::min<std::int64_t>(side, TRgbaPicture::MaxSide));
}

int Reported(std::int64_t side) {
    return static_cast<int>(std::min<std::int64_t>(side, INT32_MAX));
}

void ReadIndexedRows(TBmpReader& reader, TRgbaPicture& picture) {
    // An index past a short colour table has no colour of its own and is taken as black.
    const std::span<const TColorEntry> table = reader.ColorTable();
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(picture.Width));
    for (int y = 0; y < picture.Height; ++y) {
        reader.ReadRow(y, indices);
        std::uint8_t* to = picture.Pixels.data() + static_cast<std::size_t>(y) * picture.Width * 4;
        for (const std::uint8_t index : indices) {
            const TColorEntry colour = index < table.size() ? table[index] : TColorEntry{};
            to[0] = colour.Red;
            to[1] = colour.Green;
            to[2] = colour.Blue;
            to[3] = 255;
            to += 4;
        }
    }
}

} // namespace

TRgbaPicture ReadBmpRgba(TByteSource& source) {
    TBmpReader reader(source);
    if (reader.BitsPerPixel() == 0) throw TError(ErrorKind::InvalidGraphic, "Bitmap image is not valid");
    if (!reader.IsIndexed() && !reader.IsTrueColour())
        throw TError(ErrorKind::InvalidGraphic, std::string("BMP not supported: ") + reader.Unsupported() +
                                                    " (" + std::to_string(reader.BitsPerPixel()) +
                                                    " bits per pixel)");
    TRgbaPicture picture;
    picture.SourceWidth = Reported(reader.Width());
    picture.SourceHeight = Reported(reader.Height());
    picture.Width = Kept(reader.Width());
    picture.Height = Kept(reader.Height());
    reader.PlanRows(picture.Height, picture.Width);
    if (!reader.HoldsPlannedRows()) throw TError(ErrorKind::Read, "Stream read error");
    picture.Pixels.resize(static_cast<std::size_t>(picture.Width) * picture.Height * 4);
    if (reader.IsIndexed()) {
        ReadIndexedRows(reader, picture);
        return picture;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(picture.Width) * 4;
    for (int y = 0; y < picture.Height; ++y) {
        const std::span<std::uint8_t> row(picture.Pixels.data() + y * rowBytes, rowBytes);
        if (!reader.ReadRowRgba(y, row)) throw TError(ErrorKind::Read, "Stream read error");
    }
    return picture;
}

TRgbaPicture ReadBmpRgba(std::span<const std::uint8_t> bytes) {
    TMemorySource source(bytes);
    return ReadBmpRgba(source);
}
