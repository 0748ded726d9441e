#include "ui/summarylabel.h"

#include "presence/presencematch.h"
#include "ui/fittext.h"
#include "ui/skinbackdrop.h"

#include <QAccessible>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Text whose glyphs follow one another from left to right, each shaped from its own characters
// and a neighbour's at most: nothing below the Hebrew block is shaped further.
bool simpleLeftToRight(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x0590; });
}

// What two texts share at their start and at their end.
struct Edit {
    qsizetype prefix = 0;
    qsizetype suffix = 0;
};

Edit editOf(QStringView a, QStringView b) {
    const qsizetype most = std::min(a.size(), b.size());
    Edit edit;
    while (edit.prefix < most && a[edit.prefix] == b[edit.prefix])
        ++edit.prefix;
    while (edit.suffix < most - edit.prefix &&
           a[a.size() - 1 - edit.suffix] == b[b.size() - 1 - edit.suffix])
        ++edit.suffix;
    return edit;
}

// Where a line of `size` characters paints what an edit changed: from the character before the
// change (a neighbour's kerning or ligature) to the one after it, and where its suffix starts.
struct Reach {
    qreal from = 0;
    qreal suffixAt = 0;
    qreal to = 0;
};

Reach reachOf(const QTextLine& line, qsizetype size, Edit edit) {
    const auto x = [&line](qsizetype at) { return line.cursorToX(int(at)); };
    const qsizetype suffixStart = size - edit.suffix;
    return {x(std::max<qsizetype>(edit.prefix - 1, 0)), x(suffixStart),
            x(std::min(suffixStart + 1, size))};
}

// Whether two texts hold the same UTF-16 units, as QString's equality has it; a big room's list
// is 16,000 of them, which the C library compares several times faster.
bool sameUnits(QStringView a, QStringView b) {
    // An empty text may have no data at all, which memcmp must not be handed.
    return a.size() == b.size() &&
           (a.isEmpty() || std::memcmp(a.utf16(), b.utf16(), a.size() * sizeof(char16_t)) == 0);
}

} // namespace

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
    // The glyphs shaped for the layout are kept for painting; without this the layout would
    // shape its text again at every paint.
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    // The direction a layout would take from its text at every question (each cursor position
    // and line asks it again), taken once.
    if (!lines.isEmpty())
        option.setTextDirection(lines.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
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

QRect SummaryLabel::rowsOf(Part which) const {
    const QTextLayout& layout = parts_[which];
    if (layout.lineCount() == 0)
        return {};
    const QRect room = contentsRect();
    const int top = qRound(layout.lineAt(0).position().y());
    return {room.left(), room.top() + top, room.width(), layout.lineCount() * rowHeight()};
}

QRegion SummaryLabel::layOutParts(const QString& head, QStringView list, const QString& stamp) {
    const bool wasValid = valid_;
    const QRect before[3] = {rowsOf(Count), rowsOf(List), rowsOf(Stamp)};
    bool moved[3] = {!valid_, !valid_, !valid_};
    const int total = rows();

    if (!valid_ || head != texts_[Count]) {
        texts_[Count] = head;
        layOut(parts_[Count], head, 0, total);
        moved[Count] = true;
    }
    const int headRows = std::max(1, parts_[Count].lineCount());
    // The stamp's rows are counted first; it is placed once the list's are known.
    // A stamp of one line that follows another mostly differs from it in a few digits; only
    // the columns where its glyphs can differ are painted again, [left, right) in the row.
    std::optional<std::pair<qreal, qreal>> stampColumns;
    if (!valid_ || stamp != texts_[Stamp]) {
        const bool narrow = valid_ && parts_[Stamp].lineCount() == 1 && !stamp.contains(u'\n') &&
                            simpleLeftToRight(texts_[Stamp]) && simpleLeftToRight(stamp);
        Edit edit;
        Reach was;
        if (narrow) {
            edit = editOf(texts_[Stamp], stamp);
            was = reachOf(parts_[Stamp].lineAt(0), texts_[Stamp].size(), edit);
        }
        texts_[Stamp] = stamp;
        layOut(parts_[Stamp], stamp, 0, total);
        stampLines_ = parts_[Stamp].lineCount();
        stampTop_ = -1;
        if (narrow && stampLines_ == 1) {
            const Reach now = reachOf(parts_[Stamp].lineAt(0), stamp.size(), edit);
            // Glyphs reach beyond their advances: italics, overhanging letters.
            const qreal overhang = rowHeight() / 2 + 1;
            // Where the suffix moved, everything after it did too.
            const qreal right = was.suffixAt == now.suffixAt ? std::max(was.to, now.to) + overhang
                                                             : contentsRect().width();
            stampColumns.emplace(std::min(was.from, now.from) - overhang, right);
        }
    }
    const int stampRows = std::max(1, stampLines_);
    const int listTop = headRows + 1;
    const int listRows = std::max(0, total - headRows - stampRows - 2);

    // A room that did not change since the last poll is not laid out again.
    listChanged_ = !valid_ || !sameUnits(list, listGiven_);
    if (listChanged_ || listTop != listTop_ || listRows != listRows_) {
        // No more characters are laid out than the room has pixels: a longer list is cut there,
        // even where zero-width characters would have let more of it fit.
        const qsizetype most = qsizetype(listRows) * std::max(1, contentsRect().width());
        listComplete_ = false;
        if (list.size() <= most) {
            texts_[List] = list.toString();
            listComplete_ = layOut(parts_[List], texts_[List], listTop, listRows);
        }
        if (!listComplete_) {
            texts_[List] = FitText::wrapped(list.first(std::min(list.size(), most)), font(),
                                            contentsRect().width(), listRows)
                               .text;
            layOut(parts_[List], texts_[List], listTop, listRows);
        }
        listGiven_ = list.toString();
        listTop_ = listTop;
        listRows_ = listRows;
        moved[List] = true;
    }
    const int stampTop = listTop + std::max(1, parts_[List].lineCount()) + 1;
    if (stampTop != stampTop_) {
        const int room = total - stampTop;
        // The stamp keeps its lines where the rows left for it take them all.
        if (std::min(stampLines_, std::max(room, 0)) == parts_[Stamp].lineCount()) {
            for (int i = 0; i < parts_[Stamp].lineCount(); ++i)
                parts_[Stamp].lineAt(i).setPosition(QPointF(0, (stampTop + i) * rowHeight()));
        } else {
            layOut(parts_[Stamp], stamp, stampTop, room);
        }
        stampTop_ = stampTop;
        moved[Stamp] = true;
    }
    valid_ = true;

    if (!wasValid)
        return contentsRect();
    // Its one row where it was: the same top, and one line as before.
    const bool stampInPlace = stampColumns && before[Stamp] == rowsOf(Stamp);
    QRegion changed;
    for (Part which : {Count, List, Stamp}) {
        if (!moved[which])
            continue;
        if (which == Stamp && stampInPlace) {
            const QRect row = rowsOf(Stamp);
            const int left = row.left() + int(std::floor(stampColumns->first));
            const int right = row.left() + int(std::ceil(stampColumns->second));
            changed += QRect(left, row.top(), right - left, row.height()) & row;
        } else {
            changed += before[which].united(rowsOf(which));
        }
    }
    return changed;
}

bool SummaryLabel::showSummary(const QString& head, QStringView list, const QString& stamp) {
    const QRegion changed = layOutParts(head, list, stamp);
    const QString shown = texts_[Count] + u"\n\n" + texts_[List] + u"\n\n" + texts_[Stamp];
    if (shown != text()) {
        // QLabel repaints all of itself at a new text; this label repaints only the rows that
        // changed, so the text is set with updates held back.
        const bool held = testAttribute(Qt::WA_UpdatesDisabled);
        setAttribute(Qt::WA_UpdatesDisabled, true);
        setText(shown);
        setAttribute(Qt::WA_UpdatesDisabled, held);
    }
    update(changed);
    return listComplete_;
}

void SummaryLabel::showSummary(qsizetype count, const QString& list, bool listComplete,
                               const QString& stamp) {
    const bool complete = showSummary(Presence::countLine(count), list, stamp) && listComplete;
    // The whole summary, as far as a tool tip or a screen reader can take it, made again only
    // when a part of it changed: a big room's list is long to copy and to compare.
    const Whole shown{count, stamp, listComplete, complete};
    if (!listChanged_ && shown == whole_)
        return;
    // A cut list's summary is as long as the room can take. Where only its stamp changed, the
    // stamp at its end is written over in place rather than the whole copied again: the name
    // and the tool tip share the text, and let go of it first so that it is not copied then.
    // Not while a screen reader follows, which would hear the empty name in between.
    const bool stampOnly = !listChanged_ && !complete && !whole_.complete &&
                           shown.count == whole_.count &&
                           shown.listComplete == whole_.listComplete && !QAccessible::isActive();
    QString whole;
    if (stampOnly) {
        whole = accessibleName();
        setAccessibleName(QString());
        setToolTip(QString());
        whole.replace(whole.size() - whole_.stamp.size(), whole_.stamp.size(), stamp);
    } else {
        whole = complete ? text() : Presence::summary(count, list, stamp, !listComplete);
    }
    whole_ = shown;
    setAccessibleName(whole);
    setToolTip(complete ? QString() : FitText::plainToolTip(whole));
}

void SummaryLabel::paintEvent(QPaintEvent* event) {
    if (texts_[Count].isEmpty()) {
        if (backdrop_) {
            QPainter under(this);
            backdrop_->paintUnder(under, this);
        }
        return QLabel::paintEvent(event);
    }
    // A new font: laid out again, and this paint covers the whole label anyway.
    if (!valid_)
        layOutParts(QString(texts_[Count]), QString(listGiven_), QString(texts_[Stamp]));
    QPainter painter(this);
    if (backdrop_)
        backdrop_->paintUnder(painter, this);
    painter.setPen(palette().color(QPalette::WindowText));
    for (Part which : {Count, List, Stamp})
        if (rowsOf(which).intersects(event->rect()))
            part(which).draw(&painter, contentsRect().topLeft());
}

void SummaryLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        valid_ = false;
        rowHeight_ = 0;
    }
    QLabel::changeEvent(event);
}
