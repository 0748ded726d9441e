// Where the window goes on a screen: at its designed place where it fits there, moved in just as
// far as it must where it does not.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The top left corner for a window of this size inside the screen's available area (without its
// panels). A window bigger than the area keeps its top left corner in it, where it is dragged by.
QPoint placeWithin(const QRect& available, const QSize& size, const QPoint& designed);
