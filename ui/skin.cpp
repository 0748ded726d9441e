#include "ui/skin.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Skin {

QImage picture(qreal devicePixelRatio) {
    static constexpr struct {
        qreal scale;
        const char16_t* file;
    } drawn[] = {{1.25, u":/skin@1.25x.png"},
                 {1.5, u":/skin@1.5x.png"},
                 {2, u":/skin@2x.png"},
                 {3, u":/skin@3x.png"}};
    // A hair above a drawn scale (a rounding of the screen's) still takes that one.
    if (devicePixelRatio <= 1.01)
        return QImage(u":/skin.png"_s);
    for (const auto& candidate : drawn) {
        if (devicePixelRatio <= candidate.scale + 0.01 || candidate.scale == 3) {
            QImage image(QString::fromUtf16(candidate.file));
            image.setDevicePixelRatio(candidate.scale);
            return image;
        }
    }
    return {};
}

namespace {

// Format_RGB32 keeps every pixel opaque, so pixels compare as plain values.
auto outsideTest(const QImage& rgb) {
    const QRgb key = rgb.pixel(0, rgb.height() - 1);
    return [key](QRgb pixel) { return pixel == key || pixel == qRgb(0, 0, 255); };
}

} // namespace

QImage withTransparentOutside(QImage skin) {
    if (skin.isNull())
        return skin;
    // The key is read before the pixels change; both formats keep a pixel in 32 bits, so the
    // conversion of an unshared image happens in place.
    const auto outside = outsideTest(skin.convertToFormat(QImage::Format_RGB32));
    QImage out = std::move(skin).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (outside(line[x] | 0xFF000000u))
                line[x] = 0;
    }
    return out;
}

QRegion shapeMask(const QImage& skin) {
    if (skin.isNull())
        return {};
    const QImage rgb = skin.convertToFormat(QImage::Format_RGB32);
    const auto outside = outsideTest(rgb);
    // One rectangle per run of kept pixels, rows with the same runs as the row above joined into
    // one band: the banded order QRegion expects, and as few rectangles as a union would leave.
    // The window's paints are clipped to this shape, so each rectangle costs at every paint.
    QList<QRect> runs;
    qsizetype bandStart = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        const qsizetype rowStart = runs.size();
        int x = 0;
        while (x < rgb.width()) {
            while (x < rgb.width() && outside(line[x]))
                ++x;
            const int begin = x;
            while (x < rgb.width() && !outside(line[x]))
                ++x;
            if (x > begin)
                runs.append(QRect(begin, y, x - begin, 1));
        }
        const qsizetype count = runs.size() - rowStart;
        const bool sameAsBand =
            y > 0 && count == rowStart - bandStart && count > 0 &&
            runs.at(bandStart).bottom() == y - 1 &&
            std::equal(runs.cbegin() + rowStart, runs.cend(), runs.cbegin() + bandStart,
                       [](const QRect& row, const QRect& band) {
                           return row.left() == band.left() && row.right() == band.right();
                       });
        if (sameAsBand) {
            for (qsizetype i = bandStart; i < rowStart; ++i)
                runs[i].setBottom(y);
            runs.resize(rowStart);
        } else {
            bandStart = rowStart;
        }
    }
    QRegion shape;
    shape.setRects(runs.constData(), static_cast<int>(runs.size()));
    return shape;
}

} // namespace Skin
