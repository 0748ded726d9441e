// The window's own buttons, drawn on the skin without a style sheet: raised push buttons and
// flat speed buttons that still look live.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

class SkinBackdrop;

// Each look a button takes (up, under the pointer, pressed, with the focus) drawn once: a click
// repaints it twice, and every poll begins with one.
class ButtonLooks {
public:
    // Drawn on the skin the backdrop holds, where there is one, so the button paints opaque.
    void setBackdrop(const SkinBackdrop* backdrop) { backdrop_ = backdrop; }
    void paint(QAbstractButton& button, bool flat);

private:
    const SkinBackdrop* backdrop_ = nullptr;
    QHash<quint64, QPixmap> drawn_;
    QString text_;
    QFont font_;
    qint64 skinKey_ = 0;
};

class SkinPushButton : public QPushButton {
public:
    explicit SkinPushButton(QWidget* parent = nullptr);
    void setBackdrop(const SkinBackdrop* backdrop) { looks_.setBackdrop(backdrop); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ButtonLooks looks_;
};

class SkinToolButton : public QToolButton {
public:
    explicit SkinToolButton(QWidget* parent = nullptr);
    void setBackdrop(const SkinBackdrop* backdrop) { looks_.setBackdrop(backdrop); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ButtonLooks looks_;
};
