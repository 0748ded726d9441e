#include "ui/lineslabel.h"

#include "ui/fittext.h"

#include <QEvent>
#include <QPainter>

void LinesLabel::setLines(const QStringList& lines) {
    lines_ = lines;
    setText(lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n');
}

void LinesLabel::paintEvent(QPaintEvent*) {
    if (rowHeight_ == 0)
        rowHeight_ = FitText::rowHeight(font());
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect room = contentsRect();
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const QRect row(room.left(), room.top() + int(i) * rowHeight_, room.width(), rowHeight_);
        if (row.top() >= room.bottom())
            break;
        painter.drawText(row, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, lines_[i]);
    }
}

void LinesLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        rowHeight_ = 0;
    QLabel::changeEvent(event);
}
