#include "ui/summarylabel.h"

#include "ui/fittext.h"

#include <QEvent>
#include <QPainter>

bool SummaryLabel::showIfItFits(const QString& text) {
    if (!layOut(text))
        return false;
    setText(text);
    return true;
}

int SummaryLabel::rows() const {
    return contentsRect().height() / rowHeight();
}

int SummaryLabel::rowHeight() const {
    // Measured once per font: it takes a text layout of its own.
    if (rowHeight_ == 0)
        rowHeight_ = FitText::rowHeight(font());
    return rowHeight_;
}

bool SummaryLabel::layOut(const QString& text) {
    if (valid_ && text == laidOut_)
        return true;
    // No glyph is narrower than a pixel: a longer text cannot fit, and is not laid out.
    if (text.size() > qsizetype(rows()) * (contentsRect().width() + 1)) {
        valid_ = false;
        return false;
    }
    QString lines = text;
    // A text layout breaks lines only at the Unicode line separator.
    lines.replace(u'\n', QChar::LineSeparator);
    layout_.setText(lines);
    layout_.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout_.setTextOption(option);
    const int width = contentsRect().width();
    const int height = rowHeight();
    const int most = rows();
    layout_.beginLayout();
    int row = 0;
    qsizetype end = 0;
    for (; row < most; ++row) {
        QTextLine line = layout_.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, row * height));
        end = line.textStart() + line.textLength();
    }
    layout_.endLayout();
    laidOut_ = text;
    valid_ = end >= lines.size();
    return valid_;
}

void SummaryLabel::paintEvent(QPaintEvent* event) {
    if (!layOut(text()))
        return QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    layout_.draw(&painter, contentsRect().topLeft());
}

void SummaryLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        valid_ = false;
        rowHeight_ = 0;
    }
    QLabel::changeEvent(event);
}
