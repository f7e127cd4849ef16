#pragma once

#include "CellClip.h"

#include <QImage>
#include <QSize>
#include <optional>

// The system clipboard's side of copying cells: what a copy puts there (the cells for our own
// windows, a picture for paint programs) and what a paste finds there.

// The pixels as the console shows them, one image pixel per pixel.
QImage PixelImage(const TPixelBlock& pixels);

// Replaces the clipboard's content with the clip and a picture of its pixels.
void PutOnClipboard(const TCellClip& clip);

struct TClipboardCells {
    // Cells copied in one of our windows, when the clipboard holds some.
    std::optional<TCellClip> Cells;
    // Else a picture put there by another program, as whole cells (empty when there is none).
    TPixelBlock Picture;
    QSize PictureSize; // of the picture as it came
};
TClipboardCells ReadClipboard();
