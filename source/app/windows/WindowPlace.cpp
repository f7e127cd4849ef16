#include "WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {

constexpr int Gap = 8;

int Clamp(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

} // namespace

QPoint PlaceBeside(const QRect& owner, QSize size, const QRect& available) {
    const int lowestTop = available.bottom() + 1 - size.height();
    const int rightmostLeft = available.right() + 1 - size.width();
    if (owner.right() + 1 + Gap + size.width() <= available.right() + 1)
        return {owner.right() + 1 + Gap,
                Clamp(owner.top(), available.top(), std::max(available.top(), lowestTop))};
    if (owner.bottom() + 1 + Gap + size.height() <= available.bottom() + 1)
        return {Clamp(owner.left(), available.left(), std::max(available.left(), rightmostLeft)),
                owner.bottom() + 1 + Gap};
    // Over the owner, at its centre, held inside the screen area.
    const QPoint centred(owner.left() + (owner.width() - size.width()) / 2,
                         owner.top() + (owner.height() - size.height()) / 2);
    return {Clamp(centred.x(), available.left(), std::max(available.left(), rightmostLeft)),
            Clamp(centred.y(), available.top(), std::max(available.top(), lowestTop))};
}

bool FitsOnAScreen(const QRect& rect, const QList<QRect>& screens) {
    if (rect.isEmpty()) return false;
    return std::any_of(screens.begin(), screens.end(),
                       [&](const QRect& screen) { return screen.contains(rect); });
}

QList<QRect> ScreenAreas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    return areas;
}
