#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a second window goes beside its owner (both as frame rectangles): right of it when the
// owner's screen area has room, else below it, else over it; always inside available, so never at
// a corner of the screen by accident.
QPoint PlaceBeside(const QRect& owner, QSize size, const QRect& available);

// Whether rect lies wholly on one of the screen areas.
bool FitsOnAScreen(const QRect& rect, const QList<QRect>& screens);

// The available areas of all screens.
QList<QRect> ScreenAreas();

// The section of the settings file that keeps the places of the windows and the preview's camera;
// it is written only once one of them was changed by the user.
inline constexpr const char* PlaceSection = "Windows";
