#pragma once

#include <QString>
#include <QStringList>

// What a file dropped on the main window is taken for, by its name and size.
enum class TDropKind {
    Picture,      // a .bmp: through the picture import, with its refusals
    OtherPicture, // a picture of another format: needs fitting to the console first
    VRAM,         // 65,536 bytes
    Tilemap,      // 16,384 bytes
    Palette,      // 512 bytes
    Refused,      // none of these
};

namespace DropSizes {
inline constexpr qint64 VRAM = 65536;
inline constexpr qint64 Tilemap = 16384;
inline constexpr qint64 Palette = 512;
} // namespace DropSizes

// A data file must have its kind's exact size; the extensions .vram, .tilemap or .map, and .pal
// name the kind, any other extension leaves it to the size. A size that disagrees with the
// extension is refused rather than guessed.
TDropKind ClassifyDrop(const QString& fileName, qint64 size);

// The dropped files sorted into the order they are applied: pictures, VRAM images, tilemaps,
// palettes; the order of the drop is kept within each kind.
struct TDropPlan {
    QStringList Pictures;
    QStringList OtherPictures;
    QStringList VRAMs;
    QStringList Tilemaps;
    QStringList Palettes;
    QStringList Refused;
};

// Sorts paths of existing files (a path that is no readable file is refused).
TDropPlan PlanDrop(const QStringList& paths);

// The box for refused files: what they were and what the window takes.
QString RefusedDropText(const QStringList& refused);
// The box for a picture to fit that came with data files, which its fit would undo.
QString FitAloneText(const QString& path);
