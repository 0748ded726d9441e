#include "ui/skinbackdrop.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

SkinBackdrop::SkinBackdrop(QObject* parent)
    : QObject(parent) {}

void SkinBackdrop::setPicture(const QPixmap& picture, QPoint origin) {
    picture_ = picture;
    origin_ = origin;
    // Qt repaints no opaque widget for the sake of what lies beneath it.
    for (const QPointer<QWidget>& widget : std::as_const(covered_))
        if (widget)
            widget->update();
}

QPoint SkinBackdrop::offsetOf(const QWidget* widget) const {
    return widget->mapTo(widget->window(), QPoint()) - origin_;
}

void SkinBackdrop::cover(QWidget* widget, bool paintsSkin) {
    if (covered_.contains(widget))
        return;
    covered_.removeAll(nullptr);
    covered_.append(widget);
    paintingSkin_.removeAll(nullptr);
    if (paintsSkin)
        paintingSkin_.append(widget);
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
    widget->installEventFilter(this);
    widget->update();
}

void SkinBackdrop::uncover(QWidget* widget) {
    if (!covered_.removeAll(widget))
        return;
    paintingSkin_.removeAll(widget);
    widget->removeEventFilter(this);
    widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
    widget->update();
}

bool SkinBackdrop::eventFilter(QObject* watched, QEvent* event) {
    // A style may call buttons see-through when it polishes them (Fusion does), which comes
    // before they are shown.
    if (event->type() == QEvent::Show || event->type() == QEvent::StyleChange)
        static_cast<QWidget*>(watched)->setAttribute(Qt::WA_OpaquePaintEvent);
    // The paint event reaches the filter before the widget, inside the same paint: the skin goes
    // down first, the widget's own painting over it.
    if (event->type() == QEvent::Paint && !picture_.isNull() &&
        !paintingSkin_.contains(watched)) {
        auto* widget = static_cast<QWidget*>(watched);
        QPainter painter(widget);
        paintUnder(painter, widget);
    }
    return QObject::eventFilter(watched, event);
}

void SkinBackdrop::paintUnder(QPainter& painter, const QWidget* widget) const {
    if (picture_.isNull())
        return;
    // Source: the skin's pixels as they are, the see-through ones outside its shape too, so the
    // result is what the skin blended over the cleared window gives.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Drawn at the same device pixels the skin's own label puts it on, at every scale; the
    // paint's clip keeps it to the region being painted.
    painter.drawPixmap(-offsetOf(widget), picture_);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}
