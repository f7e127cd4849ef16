#include "BmpReader.h"
#include "BmpRgba.h"
#include "Error.h"
#include "FitPicture.h"
#include "FitQuality.h"
#include "JpegReader.h"
#include "PngReader.h"

#include <algorithm>
#include <array>
#include <limits>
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
    std::array<std::uint8_t, 256> used{};
    const std::uint8_t* pixels = map.Data();
    for (std::size_t i = 0; i < map.ByteCount(); ++i)
        used[pixels[i]] = 1;
    return static_cast<int>(std::count(used.begin(), used.end(), 1));
}

} // namespace

TFitInput ReadFitInput(TByteSource& source, const TFitOptions& options) {
    // A stream cut off at its bound ends like a short file; the bound is the reason.
    const auto tooLarge = [&] { return TError(ErrorKind::Read, RefusalText(TLoadResult::FileTooLarge)); };
    TFitInput input;
    std::array<std::uint8_t, 8> head{};
    const std::size_t headBytes = source.ReadAt(0, head);
    if (IsPng(std::span(head.data(), headBytes))) {
        input.Picture = ReadPngRgba(source);
        return input;
    }
    if (IsJpeg(std::span(head.data(), headBytes))) {
        input.Picture = ReadJpegRgba(source);
        return input;
    }
    if (source.TooLarge()) throw tooLarge();
    if (headBytes == 0) throw TError(ErrorKind::Read, RefusalText(TLoadResult::FileTooSmall));
    try {
        const TBmpReader reader(source);
        if (!reader.IsIndexed()) {
            input.Picture = ReadBmpRgba(source);
        } else {
            input.Picture = IndexedBmpRgba(reader);
            const bool atTopLeft = options.Align == TAlign::None ||
                                   (options.Align == TAlign::Fixed && options.Offset == TMapOffset{});
            if (reader.BitsPerPixel() == 8 && atTopLeft) {
                // A picture the import already takes whole is taken exactly as the import takes
                // it: the map holds the file's own indices, and the quality says what the
                // console's five bits a channel make of its colours.
                auto imported = std::make_unique<TMode7Data>();
                const bool done = imported->ImportPictureFrom(source) == TLoadResult::Done;
                const int colours =
                    done && imported->TileCount <= options.Tiles ? ColoursUsed(imported->MapPicture) : 257;
                if (colours <= options.Colors) {
                    TFitResult result;
                    result.Quality = MeasureFit(*imported, input.Picture);
                    result.Quality.Aligned = options.Align != TAlign::None;
                    result.Data = std::move(imported);
                    input.Exact = std::move(result);
                }
            }
        }
    } catch (const TError&) {
        if (source.TooLarge()) throw tooLarge();
        throw;
    }
    if (source.TooLarge()) throw tooLarge();
    return input;
}

TFitResult FitPicture(TFitInput input, const TFitOptions& options, const TFitControl& control) {
    if (input.Exact) return std::move(*input.Exact);
    return FitPicture(input.Picture, options, control);
}

TFitResult FitPictureFile(TByteSource& source, const TFitOptions& options, const TFitControl& control) {
    return FitPicture(ReadFitInput(source, options), options, control);
}

TFitResult FitPictureFile(std::span<const std::uint8_t> bytes, const TFitOptions& options,
                          const TFitControl& control) {
    TMemorySource source(bytes);
    return FitPictureFile(source, options, control);
}

int FittableRunLengthDepth(TByteSource& source) {
    int depth = 0;
    try {
        const TBmpReader reader(source);
        depth = reader.IsRunLength() ? reader.BitsPerPixel() : 0;
    } catch (const TError&) {
        return 0;
    }
    // Said only where fitting reads it: damaged pixel data are refused as fitting refuses them.
    if (depth != 0) ReadFitInput(source, TFitOptions{});
    return depth;
}
