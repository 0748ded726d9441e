// Moves a borderless window when the user drags one of its surfaces.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>

#include <functional>

class QWidget;

class WindowDragger : public QObject {
    Q_OBJECT
public:
    // startMove hands the move to the window system; tests may watch it instead.
    explicit WindowDragger(QWidget* window, std::function<void()> startMove = {});

    // Dragging this widget's own surface moves the window; its child controls are not surfaces.
    void addSurface(QWidget* surface);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startMove(QWidget* pressed, QPointF globalPosition);

    QWidget* window_;
    std::function<void()> startMove_;
    QSet<QObject*> surfaces_;
    // Set by a left press on a surface, cleared once that press moved the window or ended.
    QPointer<QWidget> pressedOn_;
    QPointF pressedAt_;
};
