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

// Colour indices, row after row, through the colour table.
void ColourRows(const TBmpReader& reader, std::span<const std::uint8_t> indices, TRgbaPicture& picture) {
    // An index past a short colour table has no colour of its own and is taken as black.
    const std::span<const TColorEntry> table = reader.ColorTable();
    std::uint8_t* to = picture.Pixels.data();
    for (const std::uint8_t index : indices) {
        const TColorEntry colour = index < table.size() ? table[index] : TColorEntry{};
        to[0] = colour.Red;
        to[1] = colour.Green;
        to[2] = colour.Blue;
        to[3] = 255;
        to += 4;
    }
}

// The kept rows' colour indices, row after row.
std::vector<std::uint8_t> ReadIndices(TBmpReader& reader, const TRgbaPicture& picture) {
    const auto width = static_cast<std::size_t>(picture.Width);
    std::vector<std::uint8_t> indices(width * static_cast<std::size_t>(picture.Height));
    if (reader.IsRunLength()) {
        reader.ReadRunLength(picture.Width, picture.Height, indices);
        return indices;
    }
    for (int y = 0; y < picture.Height; ++y)
        reader.ReadRow(y, std::span(indices.data() + static_cast<std::size_t>(y) * width, width));
    return indices;
}

} // namespace

TRgbaPicture ReadBmpRgba(TByteSource& source) {
    TBmpReader reader(source);
    if (reader.BitsPerPixel() == 0) throw TError(ErrorKind::InvalidGraphic, "Bitmap image is not valid");
    if (!reader.IsIndexed() && !reader.IsTrueColour() && !reader.IsRunLength())
        throw TError(ErrorKind::InvalidGraphic, std::string("BMP not supported: ") + reader.Unsupported() +
                                                    " (" + std::to_string(reader.BitsPerPixel()) +
                                                    " bits per pixel)");
    TRgbaPicture picture;
    picture.SourceWidth = Reported(reader.Width());
    picture.SourceHeight = Reported(reader.Height());
    picture.Width = Kept(reader.Width());
    picture.Height = Kept(reader.Height());
    picture.Pixels.resize(static_cast<std::size_t>(picture.Width) * picture.Height * 4);
    // A compressed stream that ends early leaves the rest at index 0, as paint programs show it.
    if (!reader.IsRunLength()) {
        reader.PlanRows(picture.Height, picture.Width);
        if (!reader.HoldsPlannedRows()) throw TError(ErrorKind::Read, "Stream read error");
    }
    if (!reader.IsTrueColour()) {
        ColourRows(reader, ReadIndices(reader, picture), picture);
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
