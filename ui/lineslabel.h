// A label of whole lines, each drawn on a row of its own, so that no line's script or direction
// carries into the next, as it would in one text layout.
#pragma once

#include <QLabel>
#include <QStringList>

class LinesLabel : public QLabel {
public:
    using QLabel::QLabel;

    // The label's text becomes the lines, each followed by a line break.
    void setLines(const QStringList& lines);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList lines_;
    int rowHeight_ = 0;
};
