/*
 * Moves map cells and pictures between the editor's own types and the system clipboard.
 * PutOnClipboard offers one clip in two forms, its encoded bytes and an image of its pixels.
 * ReadClipboard tries them in the same order and turns to the image only when no cells can be
 * decoded, so a result holds Cells or Picture, or neither.
 */
#include "CellClipboard.h"

#include "ConsoleColour.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <algorithm>
#include <cstring>

namespace {

int Shown(int level) {
    return ConsoleColour::Shown(level);
}

} // namespace

QImage PixelImage(const TPixelBlock& pixels) {
    // An empty or incomplete block gives a null image.
    if (pixels.Empty() || !pixels.Whole()) return {};
    QImage image(pixels.Width(), pixels.Height(), QImage::Format_RGB32);
    for (int y = 0; y < pixels.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < pixels.Width(); ++x) {
            const std::uint16_t word = pixels.At(x, y);
            // Red is in the lowest five bits, then green, then blue: 0x7C1F gives levels 31, 0 and
            // 31 before Shown maps them.
            line[x] = qRgb(Shown(word & 31), Shown(word >> 5 & 31), Shown(word >> 10 & 31));
        }
    }
    return image;
}

void PutOnClipboard(const TCellClip& clip) {
    auto* data = new QMimeData;
    const std::vector<std::uint8_t> bytes = EncodeCellClip(clip);
    data->setData(
        QString::fromLatin1(CellClipMimeType),
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    // Offered to other programs as PNG (and the platform's other picture types).
    data->setImageData(PixelImage(clip.Pixels));
    // The clipboard takes ownership of data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

TClipboardCells ReadClipboard() {
    TClipboardCells found;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data) return found;
    const QString type = QString::fromLatin1(CellClipMimeType);
    if (data->hasFormat(type)) {
        const QByteArray bytes = data->data(type);
        found.Cells = DecodeCellClip({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size())});
        if (found.Cells) return found;
    }
    if (!data->hasImage()) return found;
    QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull()) return found;
    // Taken before the cropping, so that a caller can tell when the picture was larger than the
    // map.
    found.PictureSize = image.size();
    // Only the part the map can hold is converted; premultiplied, a half-transparent pixel comes out
    // as it shows over black.
    const int width = std::min(image.width(), TMode7Data::MapSide);
    const int height = std::min(image.height(), TMode7Data::MapSide);
    if (width < image.width() || height < image.height()) image = image.copy(0, 0, width, height);
    image.convertTo(QImage::Format_RGBA8888_Premultiplied);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Image rows may lie further apart than their pixels need, while rgba is packed: in a picture
    // 10 wide, row 2 starts at byte 80.
    for (int y = 0; y < height; ++y)
        std::memcpy(rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4,
                    image.constScanLine(y), static_cast<std::size_t>(width) * 4);
    found.Picture = PixelBlockFromRgba(rgba, width, height);
    return found;
}
