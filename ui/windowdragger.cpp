#include "ui/windowdragger.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

WindowDragger::WindowDragger(QWidget* window, std::function<void()> startMove)
    : QObject(window)
    , window_(window)
    , startMove_(std::move(startMove)) {
    if (!startMove_) {
        startMove_ = [this] {
            if (QWindow* handle = window_->windowHandle())
                handle->startSystemMove();
        };
    }
}

void WindowDragger::addSurface(QWidget* surface) {
    surfaces_.insert(surface);
    surface->installEventFilter(this);
}

bool WindowDragger::eventFilter(QObject* watched, QEvent* event) {
    Q_UNUSED(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        // A control's unhandled press comes up to its parents, so decide by what lies under the
        // pointer, not by who sees the event.
        QWidget* under =
            window_->childAt(window_->mapFromGlobal(press->globalPosition().toPoint()));
        pressedOn_ = !under || surfaces_.contains(under) ? (under ? under : window_) : nullptr;
        pressedAt_ = press->globalPosition();
        return false;
    }
    case QEvent::MouseButtonRelease:
        pressedOn_ = nullptr;
        return false;
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        if (!pressedOn_ || !(move->buttons() & Qt::LeftButton))
            return false;
        // A click on the surface stays a click until the pointer really moves.
        if ((move->globalPosition() - pressedAt_).manhattanLength() <
            QApplication::startDragDistance())
            return true;
        startMove(pressedOn_, move->globalPosition());
        return true;
    }
    default:
        return false;
    }
}

void WindowDragger::startMove(QWidget* pressed, QPointF globalPosition) {
    pressedOn_ = nullptr;
    startMove_();
    // The window manager now holds the pointer and Qt will not see this button's release, so
    // end the press here, through the window so Qt also lets go of the pressed widget;
    // otherwise Qt keeps the button down and the next click is lost.
    QObject* receiver = pressed;
    QPointF local = pressed->mapFromGlobal(globalPosition);
    if (QWindow* handle = window_->windowHandle()) {
        receiver = handle;
        local = handle->mapFromGlobal(globalPosition);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, globalPosition, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &release);
}
