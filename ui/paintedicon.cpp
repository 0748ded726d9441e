/*
 * Answers requests for an icon at some size from a list of pixmaps kept in order of area. pixmap()
 * and actualSize() both choose through bestFor() and scale down but never up. paint() asks
 * pixmap() for the size in device pixels and centres what it gets in the rectangle.
 */
#include "ui/paintedicon.h"

#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

PaintedIcon::PaintedIcon(QList<QPixmap> pixmaps)
    : pixmaps_(std::move(pixmaps)) {
    // bestFor() relies on this order: its first fit is then the one of least area, and the last
    // entry is its fallback.
    std::sort(pixmaps_.begin(), pixmaps_.end(), [](const QPixmap& a, const QPixmap& b) {
        return a.width() * a.height() < b.width() * b.height();
    });
}

QIcon PaintedIcon::of(QList<QPixmap> pixmaps) {
    // The QIcon takes ownership of the engine.
    return QIcon(new PaintedIcon(std::move(pixmaps)));
}

const QPixmap* PaintedIcon::bestFor(const QSize& size) const {
    if (pixmaps_.isEmpty())
        return nullptr;
    for (const QPixmap& pixmap : pixmaps_)
        if (pixmap.width() >= size.width() && pixmap.height() >= size.height())
            return &pixmap;
    return &pixmaps_.last();
}

QPixmap PaintedIcon::pixmap(const QSize& size, QIcon::Mode, QIcon::State) {
    const QPixmap* best = bestFor(size);
    if (!best)
        return {};
    // With pixmaps of 16 and 32 pixels, a request for 48 gets the 32 as it is, while one for 24
    // goes on to scale the 32 down.
    if (best->width() <= size.width() && best->height() <= size.height())
        return *best;
    return best->scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void PaintedIcon::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                        QIcon::State state) {
    // At a ratio of 2, a 16 by 16 rectangle asks for 32 by 32 pixels, which then cover 16 by 16
    // units again.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap shown = pixmap(rect.size() * ratio, mode, state);
    shown.setDevicePixelRatio(ratio);
    const QSizeF drawn = shown.deviceIndependentSize();
    painter->drawPixmap(QRectF(QPointF(rect.x() + (rect.width() - drawn.width()) / 2,
                                       rect.y() + (rect.height() - drawn.height()) / 2),
                               drawn),
                        shown, QRectF(shown.rect()));
}

QSize PaintedIcon::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    const QPixmap* best = bestFor(size);
    if (!best)
        return {};
    if (best->width() <= size.width() && best->height() <= size.height())
        return best->size();
    // Must agree with the scaling in pixmap(): 32 by 32 asked for at 24 by 20 gives 20 by 20.
    return best->size().scaled(size, Qt::KeepAspectRatio);
}

QList<QSize> PaintedIcon::availableSizes(QIcon::Mode, QIcon::State) {
    QList<QSize> sizes;
    for (const QPixmap& pixmap : std::as_const(pixmaps_))
        sizes.append(pixmap.size());
    return sizes;
}

QString PaintedIcon::key() const {
    return u"tavik-painted"_s;
}

QIconEngine* PaintedIcon::clone() const {
    return new PaintedIcon(pixmaps_);
}
