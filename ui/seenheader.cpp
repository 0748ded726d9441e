/*
 * Paints day names, hour ticks, midnight lines and a line for the present moment above the strips
 * of SeenRow. Both take their positions from a SeenScale and leave the same name column free, so
 * the columns line up when font and width match. The labels are cached by refresh(), while the
 * positions are read from the scale at each paint; the scale is held by reference and must outlive
 * the widget.
 */
#include "ui/seenheader.h"

#include "ui/seenrow.h"

#include <QLocale>
#include <QPainter>

using namespace Qt::StringLiterals;

SeenHeader::SeenHeader(const SeenScale& scale, QWidget* parent)
    : QWidget(parent)
    , scale_(scale) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    refresh();
}

void SeenHeader::refresh() {
    labels_.clear();
    const QLocale locale;
    for (int day = 0; day < SeenScale::Days; ++day)
        labels_.append(day == SeenScale::Days - 1
                           ? u"today"_s
                           : locale.toString(scale_.firstDay().addDays(day), u"ddd d"_s));
    setAccessibleName(u"The last 7 days, from "_s +
                      locale.toString(scale_.firstDay(), u"dddd d MMMM"_s) + u" to today"_s);
    update();
}

QSize SeenHeader::sizeHint() const {
    // Two lines of text, day names over hours, and 6 pixels for gaps and ticks.
    return {SeenRow::nameWidth(fontMetrics()), 2 * fontMetrics().height() + 6};
}

void SeenHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    // The same margins as SeenRow::strip(); changing one alone would shift the head against the
    // rows.
    const QRect room = rect().adjusted(SeenRow::nameWidth(metrics), 0, -1, 0);
    const QList<qint64>& midnights = scale_.midnights();
    const auto x = [&](qint64 at) { return scale_.x(at, room.left(), room.width()); };
    const int line = metrics.height();
    // If "18" is 14 pixels wide, a day needs more than 56 pixels before the hours are written; the
    // ticks are drawn regardless.
    const bool hours = room.width() / SeenScale::Days > 4 * metrics.horizontalAdvance(u"18"_s);

    // A column needs the midnight at each of its ends, so the loop also stops when no next
    // midnight is left.
    for (qsizetype day = 0; day < labels_.size() && day + 1 < midnights.size(); ++day) {
        const QRectF column(x(midnights[day]), 0, x(midnights[day + 1]) - x(midnights[day]),
                            height());
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(column.adjusted(2, 2, -2, 0), Qt::AlignHCenter | Qt::AlignTop,
                         metrics.elidedText(labels_[day], Qt::ElideRight, int(column.width()) - 4));
        painter.setPen(palette().color(QPalette::PlaceholderText));
        for (int hour : {6, 12, 18}) {
            const qreal at = x(midnights[day] + hour * 3600000LL);
            painter.drawLine(QPointF(at, height() - 4), QPointF(at, height() - 1));
            if (hours)
                painter.drawText(QRectF(at - 20, line + 2, 40, line), Qt::AlignHCenter,
                                 QString::number(hour));
        }
    }
    painter.setPen(palette().color(QPalette::Dark));
    for (qint64 midnight : midnights)
        painter.drawLine(QPointF(x(midnight), 0), QPointF(x(midnight), height()));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    // Now, on the last day.
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // The line starts below the day names so that it does not cross "today".
    const qreal now = x(scale_.now());
    painter.drawLine(QPointF(now, line + 2), QPointF(now, height()));
}
