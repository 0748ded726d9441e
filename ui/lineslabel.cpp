#include "ui/lineslabel.h"

#include "presence/roomreading.h"
#include "ui/fittext.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype MaxToolTipChars = RoomReading::ListCharsKept;
constexpr qsizetype MaxToolTipLineChars = 1000;

} // namespace

int LinesLabel::rowHeight() const {
    // Measured once per font: it takes a text layout of its own.
    if (rowHeight_ == 0)
        rowHeight_ = FitText::rowHeight(font());
    return rowHeight_;
}

int LinesLabel::rows() const {
    return contentsRect().height() / rowHeight();
}

QRect LinesLabel::row(qsizetype index) const {
    const QRect room = contentsRect();
    return {room.left(), room.top() + int(index) * rowHeight(), room.width(), rowHeight()};
}

void LinesLabel::showLines(const QStringList& lines, qsizetype total) {
    if (total == givenTotal_ && lines == given_)
        return;
    given_ = lines;
    givenTotal_ = total;
    const FitText::Fitted fitted =
        FitText::lines(lines, total, fontMetrics(), contentsRect().width(), rows());
    setLines(fitted.text.isEmpty() ? QStringList() : fitted.text.split(u'\n'));
    QString whole;
    if (!fitted.complete) {
        // Each line and the whole are cut, so a huge entry cannot make a huge tool tip.
        for (qsizetype i = 0; i < lines.size() && whole.size() < MaxToolTipChars; ++i)
            whole +=
                (i > 0 ? u"\n"_s : QString()) + FitText::bounded(lines[i], MaxToolTipLineChars);
        if (total > lines.size())
            whole += u"\n+%1 more"_s.arg(total - lines.size());
    }
    FitText::setPlainToolTip(this, whole);
    if (accessibleDescription() != whole)
        setAccessibleDescription(whole);
}

void LinesLabel::setLines(const QStringList& lines) {
    if (lines == lines_)
        return;
    // Only the rows whose line changed are painted again.
    QRegion changed;
    for (qsizetype i = 0; i < std::max(lines.size(), lines_.size()); ++i)
        if (i >= lines.size() || i >= lines_.size() || lines[i] != lines_[i])
            changed += row(i);
    lines_ = lines;
    layouts_.clear();
    // QLabel repaints all of itself at a new text.
    const bool held = testAttribute(Qt::WA_UpdatesDisabled);
    setAttribute(Qt::WA_UpdatesDisabled, true);
    setText(lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n');
    setAttribute(Qt::WA_UpdatesDisabled, held);
    update(changed & contentsRect());
}

void LinesLabel::paintEvent(QPaintEvent* event) {
    const QRect room = contentsRect();
    if (layouts_.empty()) {
        // As QPainter::drawText() lays out a single line at the top left, so the rows look as
        // they did when they were drawn that way.
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::ManualWrap);
        option.setTextDirection(layoutDirection());
        for (const QString& text : std::as_const(lines_)) {
            auto layout = std::make_unique<QTextLayout>(text, font());
            layout->setTextOption(option);
            layout->setCacheEnabled(true);
            layout->beginLayout();
            QTextLine line = layout->createLine();
            if (line.isValid()) {
                line.setLineWidth(0x01000000);
                line.setPosition(QPointF(0, 0));
            }
            layout->endLayout();
            layouts_.push_back(std::move(layout));
        }
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    for (std::size_t i = 0; i < layouts_.size(); ++i) {
        const QRect where = row(qsizetype(i));
        if (where.top() >= room.bottom())
            break;
        if (!where.intersects(event->rect()))
            continue;
        // Clipped to its row only where it runs beyond it, as drawText() clips.
        const QTextLine line = layouts_[i]->lineCount() > 0 ? layouts_[i]->lineAt(0) : QTextLine();
        const bool clip =
            line.isValid() && !QRectF(where).contains(QRectF(
                                  where.topLeft(), QSizeF(line.naturalTextWidth(), line.height())));
        if (clip) {
            painter.save();
            painter.setClipRect(where, Qt::IntersectClip);
        }
        layouts_[i]->draw(&painter, where.topLeft());
        if (clip)
            painter.restore();
    }
}

void LinesLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        rowHeight_ = 0;
        layouts_.clear();
    }
    QLabel::changeEvent(event);
}
