#include "ui/skinbutton.h"

#include "ui/skinbackdrop.h"

#include <QPainter>
#include <QPointer>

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

void paintButton(QPainter& painter, const QAbstractButton& button, bool flat) {
    const Look look = lookOf(button, flat);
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

// QAbstractButton paints at once on a press and again on a release, each time in a flush of the
// window of its own; a click whose press and release arrive together paints twice for what shows
// once. Held while the button takes the event, the paint waits for the window's next one, where
// both come together.
template <typename Handle> void withPaintHeld(QWidget& button, Handle handle) {
    if (!button.updatesEnabled())
        return handle();
    const QPointer<QWidget> alive(&button);
    button.setUpdatesEnabled(false);
    handle();
    // Enabling updates marks the whole button for the next paint.
    if (alive)
        button.setUpdatesEnabled(true);
}

} // namespace

void ButtonLooks::paint(QAbstractButton& button, bool flat) {
    const qreal dpr = button.devicePixelRatioF();
    const quint64 key = quint64(button.isDown()) | quint64(button.underMouse()) << 1 |
                        quint64(button.hasFocus()) << 2 | quint64(button.isEnabled()) << 3 |
                        quint64(std::lround(dpr * 100)) << 4 | quint64(button.width()) << 20 |
                        quint64(button.height()) << 36;
    const QPixmap skin = backdrop_ ? backdrop_->picture() : QPixmap();
    // The text, font and skin never change once the window is made; a change starts afresh.
    if (button.text() != text_ || button.font() != font_ || skin.cacheKey() != skinKey_) {
        drawn_.clear();
        text_ = button.text();
        font_ = button.font();
        skinKey_ = skin.cacheKey();
    }
    auto look = drawn_.constFind(key);
    if (look == drawn_.cend()) {
        // Whole device pixels that cover the button's last, partly covered ones too: the button
        // paints all of itself, the skin included.
        QPixmap pixmap(int(std::ceil(button.width() * dpr)), int(std::ceil(button.height() * dpr)));
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        if (!skin.isNull()) {
            // The skin's pixels under the button, as the backdrop puts them there.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawPixmap(-backdrop_->offsetOf(&button), skin);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        painter.setFont(button.font());
        paintButton(painter, button, flat);
        painter.end();
        look = drawn_.insert(key, pixmap);
    }
    QPainter painter(&button);
    if (!skin.isNull())
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, *look);
}

SkinPushButton::SkinPushButton(QWidget* parent)
    : QPushButton(parent) {
    setAttribute(Qt::WA_Hover);
}

void SkinPushButton::paintEvent(QPaintEvent*) {
    looks_.paint(*this, false);
}

void SkinPushButton::mousePressEvent(QMouseEvent* event) {
    withPaintHeld(*this, [&] { QPushButton::mousePressEvent(event); });
}

void SkinPushButton::mouseReleaseEvent(QMouseEvent* event) {
    withPaintHeld(*this, [&] { QPushButton::mouseReleaseEvent(event); });
}

SkinToolButton::SkinToolButton(QWidget* parent)
    : QToolButton(parent) {
    setAttribute(Qt::WA_Hover);
    setAutoRaise(true);
}

void SkinToolButton::paintEvent(QPaintEvent*) {
    looks_.paint(*this, true);
}

void SkinToolButton::mousePressEvent(QMouseEvent* event) {
    withPaintHeld(*this, [&] { QToolButton::mousePressEvent(event); });
}

void SkinToolButton::mouseReleaseEvent(QMouseEvent* event) {
    withPaintHeld(*this, [&] { QToolButton::mouseReleaseEvent(event); });
}
