#include "ui/skinbutton.h"

#include <QPainter>

#include <cmath>

namespace {

struct Look {
    QColor face;
    QColor border;
    QColor text;
};

// Raised buttons are light faces; flat ones are outlined on the skin and fill only under the
// pointer.
Look lookOf(const QAbstractButton& button, bool flat) {
    const bool down = button.isDown();
    const bool hover = button.underMouse();
    if (flat) {
        return {down    ? QColor(0x1c, 0x24, 0x36)
                : hover ? QColor(0x46, 0x55, 0x7a)
                        : Qt::transparent,
                hover ? QColor(0xc8, 0xd2, 0xe8) : QColor(0x82, 0x96, 0xc0),
                hover ? QColor(Qt::white) : QColor(0xee, 0xf1, 0xf6)};
    }
    return {down    ? QColor(0x9a, 0xa4, 0xb8)
            : hover ? QColor(0xee, 0xf1, 0xf6)
                    : QColor(0xd8, 0xdc, 0xe4),
            button.hasFocus() ? QColor(0x1f, 0x2a, 0x44) : QColor(0x5a, 0x64, 0x78), Qt::black};
}

void paintButton(QAbstractButton& button, bool flat) {
    const Look look = lookOf(button, flat);
    QPainter painter(&button);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is whole device pixels wide and lies on them, so it stays sharp at every scale
    // of the screen (1.25 and 1.5 too).
    const qreal dpr = button.devicePixelRatioF();
    const qreal width = std::max<qreal>(1, std::round(dpr)) / dpr;
    painter.setPen(QPen(look.border, width));
    painter.setBrush(look.face);
    const qreal inset = width / 2;
    painter.drawRoundedRect(QRectF(button.rect()).adjusted(inset, inset, -inset, -inset), 3, 3);
    painter.setPen(button.isEnabled() ? look.text : QColor(0x80, 0x80, 0x80));
    painter.drawText(button.rect(), Qt::AlignCenter | Qt::TextShowMnemonic, button.text());
}

} // namespace

SkinPushButton::SkinPushButton(QWidget* parent)
    : QPushButton(parent) {
    setAttribute(Qt::WA_Hover);
}

void SkinPushButton::paintEvent(QPaintEvent*) {
    paintButton(*this, false);
}

SkinToolButton::SkinToolButton(QWidget* parent)
    : QToolButton(parent) {
    setAttribute(Qt::WA_Hover);
    setAutoRaise(true);
}

void SkinToolButton::paintEvent(QPaintEvent*) {
    paintButton(*this, true);
}
