/*
 * Fits a window into an area by limiting each axis on its own.
 */
#include "ui/placement.h"

#include <algorithm>

namespace {

int placeAlong(int designed, int length, int start, int available) {
    // In 1000 pixels from 0, a length of 300 designed at 800 moves to 700; a length of 1200 gives
    // -200, raised to 0.
    return std::max(start, std::min(designed, start + available - length));
}

} // namespace

QPoint placeWithin(const QRect& available, const QSize& size, const QPoint& designed) {
    return {placeAlong(designed.x(), size.width(), available.x(), available.width()),
            placeAlong(designed.y(), size.height(), available.y(), available.height())};
}
