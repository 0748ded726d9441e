// The window's own buttons, drawn on the skin without a style sheet: raised push buttons and
// flat speed buttons that still look live.
#pragma once

#include <QPushButton>
#include <QToolButton>

class SkinPushButton : public QPushButton {
public:
    explicit SkinPushButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SkinToolButton : public QToolButton {
public:
    explicit SkinToolButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
