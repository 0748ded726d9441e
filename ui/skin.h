// The skin picture and the window shape cut from it.
#pragma once

#include <QImage>
#include <QRegion>

namespace Skin {

// The shipped skin from the resources, as drawn for a screen of the given scale: the sharpest of
// those drawn (1, 1.25, 1.5, 2, 3) at or above it, with its device pixel ratio set. At 1 it is
// the skin the window's shape is cut from.
QImage picture(qreal devicePixelRatio = 1);

// Pixels in the skin's key colour (its bottom-left pixel) and pure blue pixels lie outside the
// window; every other pixel is inside.
QRegion shapeMask(const QImage& skin);

// The skin with every pixel outside the shape fully transparent. Given the only copy of the
// skin, it works in place.
QImage withTransparentOutside(QImage skin);

} // namespace Skin
