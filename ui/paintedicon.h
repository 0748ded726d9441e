// An icon of pixmaps the program painted, one per size, handed out as they are.
#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QList>
#include <QPixmap>

// Qt's own icons file every pixmap asked of them in the global pixmap cache under that pixmap's
// key, and Qt never lets go of the key's text: an icon painted anew at each change (the tray's
// count) would grow the program's memory at each one, for as long as it runs.
class PaintedIcon : public QIconEngine {
public:
    explicit PaintedIcon(QList<QPixmap> pixmaps);

    // The icon of these pixmaps.
    static QIcon of(QList<QPixmap> pixmaps);

    // The smallest pixmap at least as large as `size`, scaled down to fit it; the largest where
    // none is. Every mode and state shows the same: the pixmaps show the state themselves.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override { return pixmaps_.isEmpty(); }
    QString key() const override;
    QIconEngine* clone() const override;

private:
    const QPixmap* bestFor(const QSize& size) const;

    QList<QPixmap> pixmaps_;
};
