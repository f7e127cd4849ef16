/*
 * Decides what each dropped file is and words the messages for drops that are turned down.
 * PlanDrop looks each path up on disk and hands its name and size to ClassifyDrop, which works
 * from those two values alone and opens nothing. The kind that comes back picks the one list of
 * the plan that receives the path. No state is kept between calls.
 */
#include "DropHandler.h"

#include <QFileInfo>
#include <array>

namespace {

constexpr std::array<const char*, 14> OtherPictureSuffixes{
    "png", "gif", "jpg", "jpeg", "tga", "webp", "tif", "tiff", "ppm", "pnm", "pcx", "ico", "xpm", "qoi"};

// Only an exact size counts: 512 bytes make a palette, while 511 or 513 match nothing and give
// Refused.
TDropKind KindOfSize(qint64 size) {
    switch (size) {
    case DropSizes::VRAM:
        return TDropKind::VRAM;
    case DropSizes::Tilemap:
        return TDropKind::Tilemap;
    case DropSizes::Palette:
        return TDropKind::Palette;
    default:
        return TDropKind::Refused;
    }
}

} // namespace

TDropKind ClassifyDrop(const QString& fileName, qint64 size) {
    // The suffix is what follows the last dot, in lower case, so "a.b.PAL" gives "pal". A name
    // without a dot gives an empty suffix, which matches no name below and leaves the decision to
    // the size.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // A Tiled map is laid out of tiles as a picture is, and imported the same way.
    if (suffix == QLatin1String("bmp") || suffix == QLatin1String("tmx") || suffix == QLatin1String("tmj"))
        return TDropKind::Picture;
    // Picture suffixes are settled before the size is looked at; otherwise a PNG that happens to
    // be 512 bytes long would be taken for a palette.
    for (const char* other : OtherPictureSuffixes)
        if (suffix == QLatin1String(other)) return TDropKind::OtherPicture;
    const TDropKind bySize = KindOfSize(size);
    // Starting from the size's own kind makes an unknown suffix agree with the size in the
    // comparison at the end.
    TDropKind named = bySize;
    if (suffix == QLatin1String("vram"))
        named = TDropKind::VRAM;
    else if (suffix == QLatin1String("tilemap") || suffix == QLatin1String("map"))
        named = TDropKind::Tilemap;
    else if (suffix == QLatin1String("pal"))
        named = TDropKind::Palette;
    // A .pal of 512 bytes is a Palette by both tests. A .pal of 16,384 bytes is Palette by name
    // but Tilemap by size, so it is refused.
    return named == bySize ? bySize : TDropKind::Refused;
}

TDropPlan PlanDrop(const QStringList& paths) {
    TDropPlan plan;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Folders and missing paths fail isFile, so they are refused before their size is asked
        // for.
        if (!info.isFile() || !info.isReadable()) {
            plan.Refused << path;
            continue;
        }
        switch (ClassifyDrop(path, info.size())) {
        case TDropKind::Picture:
            plan.Pictures << path;
            break;
        case TDropKind::OtherPicture:
            plan.OtherPictures << path;
            break;
        case TDropKind::VRAM:
            plan.VRAMs << path;
            break;
        case TDropKind::Tilemap:
            plan.Tilemaps << path;
            break;
        case TDropKind::Palette:
            plan.Palettes << path;
            break;
        case TDropKind::Refused:
            plan.Refused << path;
            break;
        }
    }
    return plan;
}

QString RefusedDropText(const QStringList& refused) {
    QStringList names;
    for (const QString& path : refused)
        names << QFileInfo(path).fileName();
    // The names are joined first and put in by a single arg call, so a "%1" inside a file name is
    // shown as it is and not replaced.
    return QStringLiteral("Not loaded: %1\n\n"
                          "The window takes these files:\n"
                          "- a BMP picture of 1, 4 or 8 bits per pixel;\n"
                          "- any other PNG or BMP picture, which is fitted to 256 colours and 256 tiles;\n"
                          "- a VRAM image of exactly 65,536 bytes (.vram, or any name);\n"
                          "- a tilemap of exactly 16,384 bytes (.tilemap or .map, or any name);\n"
                          "- a palette of exactly 512 bytes (.pal, or any name).")
        .arg(names.join(QStringLiteral(", ")));
}

QString FitAloneText(const QString& path) {
    return QStringLiteral("Not fitted: %1\n\n"
                          "A picture that has to be fitted to 256 colours and 256 tiles replaces the "
                          "whole workspace when its fit is done, so it is fitted only when dropped "
                          "without VRAM images, tilemaps or palettes. Drop it on its own.")
        .arg(QFileInfo(path).fileName());
}
