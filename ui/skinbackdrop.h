// The skin under the widgets that lie on it, copied rather than blended: a widget covered by it
// paints the skin's own pixels beneath its content, so that an update of the widget no longer
// makes Qt paint (and blend) the skin under it again.
#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>

class QPainter;
class QWidget;

class SkinBackdrop : public QObject {
    Q_OBJECT
public:
    explicit SkinBackdrop(QObject* parent = nullptr);

    // The skin as the window shows it, with its top-left corner at `origin` of the window.
    void setPicture(const QPixmap& picture, QPoint origin = {});
    const QPixmap& picture() const { return picture_; }
    // Where the picture's top-left corner lies in the widget's own coordinates, negated.
    QPoint offsetOf(const QWidget* widget) const;

    // From now on the skin is painted under the widget's own painting, which then covers all of
    // it: Qt paints nothing beneath it. A widget that `paintsSkin` draws it itself with
    // paintUnder(), in the painter of its own content: one painter less at each paint.
    void cover(QWidget* widget, bool paintsSkin = false);
    // The skin under the widget, drawn with the widget's own painter before anything else.
    void paintUnder(QPainter& painter, const QWidget* widget) const;
    // The widget paints over whatever lies beneath it again.
    void uncover(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPixmap picture_;
    QPoint origin_;
    QList<QPointer<QWidget>> covered_;
    QList<QPointer<QWidget>> paintingSkin_;
};
