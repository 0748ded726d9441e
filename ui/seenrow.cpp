/*
 * Shows one friend as a name followed by a strip of bars, one for each stretch of time.
 * setFriend() and setRules() store the texts and stretches, and painting and tool tips both go
 * through barRect(), so what is pointed at is what was drawn. The row does not act on menu or step
 * keys itself: it emits menuRequested and stepRequested for its listener. The scale is held by
 * reference and must outlive the row.
 */
#include "ui/seenrow.h"

#include "history/seentext.h"
#include "presence/presencematch.h"
#include "ui/rulesmenu.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QTextDocument>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

constexpr int NameChars = 18;
constexpr int StripMinDayWidth = 40;

// A tool tip shows as written, even where a name looks like markup.
QString plainToolTip(const QString& text) {
    // QToolTip guesses whether a text is rich; a name such as "<b>x</b>" is escaped so that its
    // tags stay visible. Other text passes unchanged.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

} // namespace

SeenRow::SeenRow(const SeenScale& scale, QWidget* parent)
    : QWidget(parent)
    , scale_(scale) {
    // The row takes focus by a click, which its key handling needs; the Tab key passes it by.
    setFocusPolicy(Qt::ClickFocus);
}

int SeenRow::nameWidth(const QFontMetrics& metrics) {
    return metrics.averageCharWidth() * NameChars;
}

int SeenRow::rowHeight(const QFontMetrics& metrics) {
    return metrics.height() + 8;
}

QSize SeenRow::sizeHint() const {
    // At 40 pixels a day, 7 days ask for a strip of 280 beside the name.
    return {nameWidth(fontMetrics()) + SeenScale::Days * StripMinDayWidth,
            rowHeight(fontMetrics())};
}

void SeenRow::setFriend(const QString& name, QList<Stretch> stretches, const QString& seen,
                        const QString& summary) {
    name_ = name;
    shownName_ = Presence::forDisplayLine(name);
    seen_ = seen;
    summary_ = summary;
    stretches_ = std::move(stretches);
    setAccessibleName(shownName_);
    // Must follow the assignment of summary_, which it reads. The rules are left as setRules()
    // last set them.
    describe();
    update();
}

void SeenRow::setRules(const QString& rules) {
    if (rules == rules_)
        return;
    // Rules appear only in the description and the tool tip, so no repaint is needed.
    rules_ = rules;
    describe();
}

void SeenRow::describe() {
    setAccessibleDescription(rules_.isEmpty() ? summary_ : summary_ + u"; "_s + rules_);
}

QRect SeenRow::strip() const {
    // The strip starts where the name column ends and leaves one pixel free at the right.
    return rect().adjusted(nameWidth(fontMetrics()), 0, -1, 0);
}

QRect SeenRow::barRect(const Stretch& stretch) const {
    const QRect room = strip().adjusted(0, 4, 0, -4);
    // Both ends are limited to the scale's range, so a stretch that began before it starts at the
    // left edge instead of running into the name.
    const qreal left = scale_.x(std::max(stretch.first, scale_.begin()), room.left(), room.width());
    const qreal right = scale_.x(std::min(stretch.last, scale_.end()), room.left(), room.width());
    int x = qRound(left);
    // A very short stretch could round to no width at all; the minimum keeps it visible. If the
    // room's last pixel is 299 and the width 3, x is held to at most 297.
    const int width = std::max(qRound(right) - x, MinBarWidth);
    // A moment at the very end still shows whole.
    x = std::min(x, room.right() + 1 - width);
    return {x, room.top(), width, room.height()};
}

QString SeenRow::toolTipAt(const QPoint& point) const {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(scale_.now());
    if (point.x() < strip().left())
        return shownName_ + u": "_s + (rules_.isEmpty() ? seen_ : seen_ + u"; "_s + rules_);
    // Searched from the last, which is painted on top, so where widened bars overlap the tip
    // describes the visible one. One extra pixel on each side makes thin bars easier to hit.
    for (auto it = stretches_.crbegin(); it != stretches_.crend(); ++it)
        if (barRect(*it).adjusted(-1, 0, 1, 0).contains(point))
            return shownName_ + u": "_s + SeenText::stretch(*it, now);
    return {};
}

bool SeenRow::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = toolTipAt(help->pos());
    if (text.isEmpty()) {
        // Moving from a bar to an empty stretch of the strip has to take down the tip still
        // showing.
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), plainToolTip(text), this);
    }
    return true;
}

void SeenRow::contextMenuEvent(QContextMenuEvent* event) {
    // A request from the keyboard has no useful pointer position, so the menu opens at the row's
    // lower left, as it does in keyPressEvent().
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : mapToGlobal(QPoint(4, height()));
    Q_EMIT menuRequested(at);
}

void SeenRow::keyPressEvent(QKeyEvent* event) {
    if (RulesMenu::isMenuKey(*event)) {
        Q_EMIT menuRequested(mapToGlobal(QPoint(4, height())));
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // The key itself is passed on, leaving the listener to decide which row comes next.
        Q_EMIT stepRequested(event->key());
        break;
    default:
        // The base class ignores keys it does not use, which lets them reach the parent widget.
        QWidget::keyPressEvent(event);
    }
}

void SeenRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.base());
    const QRect room = strip();
    const QList<qint64>& midnights = scale_.midnights();
    const auto x = [&](qint64 at) { return scale_.x(at, room.left(), room.width()); };

    // Every other day shaded, the hours 6, 12 and 18 ticked, midnights drawn through.
    for (qsizetype day = 0; day + 1 < midnights.size(); ++day) {
        const qreal left = x(midnights[day]);
        const qreal right = x(midnights[day + 1]);
        // Counted from the oldest day at 0, days 1, 3 and 5 are shaded, so today, day 6, keeps the
        // plain base colour.
        if (day % 2 == 1)
            painter.fillRect(QRectF(left, 0, right - left, height()), colours.alternateBase());
        painter.setPen(colours.color(QPalette::Mid));
        for (int hour : {6, 12, 18}) {
            const qreal at = x(midnights[day] + hour * 3600000LL);
            painter.drawLine(QPointF(at, height() - 4), QPointF(at, height() - 1));
        }
    }
    painter.setPen(colours.color(QPalette::Dark));
    for (qint64 midnight : midnights)
        painter.drawLine(QPointF(x(midnight), 0), QPointF(x(midnight), height()));
    painter.setPen(colours.color(QPalette::Midlight));
    painter.drawLine(0, height() - 1, width(), height() - 1);

    // Without a pen the rectangle fills just barRect(); an outline would add a pixel to its width
    // and height. The bars come after the grid so that they cover its lines.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.highlight());
    for (const Stretch& stretch : stretches_)
        painter.drawRect(barRect(stretch));

    painter.setPen(colours.color(QPalette::Text));
    // Leaves 4 pixels on each side: with the strip starting at 126, the name gets 118 pixels from
    // 4 on and is elided beyond that.
    const QRect nameRoom(4, 0, room.left() - 8, height());
    painter.drawText(nameRoom, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(shownName_, Qt::ElideRight, nameRoom.width()));
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // Drawn last and one pixel inside the edge, so that neither bars nor the bottom line hide
        // the focus frame.
        option.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}
