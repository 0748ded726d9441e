#include "ui/summarylabel.h"

#include "ui/fittext.h"

#include <QEvent>
#include <QPainter>

int SummaryLabel::rows() const {
    return contentsRect().height() / rowHeight();
}

int SummaryLabel::rowHeight() const {
    // Measured once per font: it takes a text layout of its own.
    if (rowHeight_ == 0)
        rowHeight_ = FitText::rowHeight(font());
    return rowHeight_;
}

bool SummaryLabel::layOut(QTextLayout& layout, const QString& text, int top, int rows) const {
    QString lines = text;
    // A text layout breaks lines only at the Unicode line separator.
    lines.replace(u'\n', QChar::LineSeparator);
    layout.setText(lines);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const int width = contentsRect().width();
    layout.beginLayout();
    qsizetype end = 0;
    for (int row = 0; row < rows; ++row) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, (top + row) * rowHeight()));
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return end >= lines.size();
}

bool SummaryLabel::showSummary(const QString& head, QStringView list, const QString& stamp) {
    const int total = rows();
    texts_[0] = head;
    texts_[2] = stamp;
    layOut(parts_[0], head, 0, total);
    const int headRows = std::max(1, parts_[0].lineCount());
    // The stamp's rows are counted first; it is placed once the list's are known.
    layOut(parts_[2], stamp, 0, total);
    const int stampRows = std::max(1, parts_[2].lineCount());
    const int listTop = headRows + 1;
    const int listRows = std::max(0, total - headRows - stampRows - 2);

    // A room that did not change since the last poll is not laid out again.
    if (!valid_ || listTop != listTop_ || listRows != listRows_ || list != listGiven_) {
        // No more characters are laid out than the room has pixels: a longer list is cut there,
        // even where zero-width characters would have let more of it fit.
        const qsizetype most = qsizetype(listRows) * std::max(1, contentsRect().width());
        listComplete_ = false;
        if (list.size() <= most) {
            texts_[1] = list.toString();
            listComplete_ = layOut(parts_[1], texts_[1], listTop, listRows);
        }
        if (!listComplete_) {
            texts_[1] = FitText::wrapped(list.first(std::min(list.size(), most)), font(),
                                         contentsRect().width(), listRows)
                            .text;
            layOut(parts_[1], texts_[1], listTop, listRows);
        }
        listGiven_ = list.toString();
        listTop_ = listTop;
        listRows_ = listRows;
    }
    const int stampTop = listTop + std::max(1, parts_[1].lineCount()) + 1;
    layOut(parts_[2], stamp, stampTop, total - stampTop);
    valid_ = true;
    setText(texts_[0] + u"\n\n" + texts_[1] + u"\n\n" + texts_[2]);
    return listComplete_;
}

void SummaryLabel::paintEvent(QPaintEvent* event) {
    if (texts_[0].isEmpty())
        return QLabel::paintEvent(event);
    if (!valid_)
        showSummary(QString(texts_[0]), QString(listGiven_), QString(texts_[2]));
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    for (Part which : {Count, List, Stamp})
        part(which).draw(&painter, contentsRect().topLeft());
}

void SummaryLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        valid_ = false;
        rowHeight_ = 0;
    }
    QLabel::changeEvent(event);
}
