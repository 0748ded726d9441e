#include "ui/summarylabel.h"

#include "presence/presencematch.h"
#include "ui/fittext.h"
#include "ui/skinbackdrop.h"

#include <QAccessible>
#include <QEvent>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>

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

// `x` gives where a character of the line starts.
template <typename X> Reach reachOf(X x, qsizetype size, Edit edit) {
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

// A glyph as a layout places it: which glyph of which font, and where.
struct Placed {
    QRawFont font;
    quint32 glyph = 0;
    QPointF at;
    // Exactly where: QPointF's own equality forgives small differences.
    bool operator==(const Placed& other) const {
        return font == other.font && glyph == other.glyph && at.x() == other.at.x() &&
               at.y() == other.at.y();
    }
};

QList<Placed> placedGlyphs(const QTextLayout& layout, QPointF shift) {
    QList<Placed> placed;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> at = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            placed.append({run.rawFont(), glyphs[i], at[i] + shift});
    }
    return placed;
}

// Where a layout's glyphs put ink: their outlines, which may reach beyond their advances.
QRectF inkOf(const QTextLayout& layout) {
    QRectF ink;
    for (const Placed& placed : placedGlyphs(layout, {}))
        ink |= placed.font.boundingRect(placed.glyph).translated(placed.at);
    return ink;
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
    std::optional<std::pair<qreal, qreal>> stampColumns;
    if (!valid_ || stamp != texts_[Stamp])
        stampColumns = layOutStamp(stamp, total);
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
            // Cut short: laid out whole, as it wraps.
            split_ = false;
            firstSize_ = stamp.size();
            layOut(parts_[Stamp], stamp, stampTop, room);
        }
        stampTop_ = stampTop;
        moved[Stamp] = true;
    }
    if (split_ && parts_[Stamp].lineCount() == 1) {
        // The rest follows the first piece where the whole stamp has it: right after its advance.
        const QTextLine first = parts_[Stamp].lineAt(0);
        rest_.lineAt(0).setPosition(QPointF(first.naturalTextWidth(), first.position().y()));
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

std::optional<std::pair<qreal, qreal>> SummaryLabel::layOutStamp(const QString& stamp, int rows) {
    const int width = contentsRect().width();
    const QString was = texts_[Stamp];
    const bool wasSplit = split_;
    // A stamp of one line that follows another mostly differs from it in a few digits; only the
    // columns where its glyphs can differ are painted again.
    const bool oneLine = valid_ && parts_[Stamp].lineCount() == 1 && !stamp.contains(u'\n') &&
                         simpleLeftToRight(was) && simpleLeftToRight(stamp);
    const qsizetype cut = oneLine ? stamp.lastIndexOf(u' ') : -1;
    const QStringView rest = cut > 0 ? QStringView(stamp).sliced(cut) : QStringView();
    if (restWidth_ != width)
        restText_.clear();
    bool split = cut > 0 && !restText_.isEmpty() && rest == restText_;
    if (split) {
        const QChar last = stamp[cut - 1];
        if (!joinsSeamlessly_.contains(last) && !joinsVisibly_.contains(last))
            (looksWhole(stamp.first(cut)) ? joinsSeamlessly_ : joinsVisibly_).append(last);
        split = joinsSeamlessly_.contains(last);
    }

    Edit edit;
    Reach before;
    qreal firstWidthBefore = -1;
    const qreal inkBefore = firstInkRight_;
    if (oneLine) {
        edit = editOf(was, stamp);
        if (wasSplit)
            firstWidthBefore = parts_[Stamp].lineAt(0).naturalTextWidth();
        // A split stamp's columns are told by its first piece's width, below.
        if (!split)
            before = reachOf([this](qsizetype at) { return stampX(at); }, was.size(), edit);
    }
    texts_[Stamp] = stamp;
    layOut(parts_[Stamp], split ? stamp.first(cut) : stamp, 0, rows);
    if (split && (parts_[Stamp].lineCount() != 1 || parts_[Stamp].lineAt(0).naturalTextWidth() +
                                                            rest_.lineAt(0).naturalTextWidth() +
                                                            rowHeight() >
                                                        width)) {
        // The two would not fit in one row, where the whole stamp wraps.
        split = false;
        layOut(parts_[Stamp], stamp, 0, rows);
    }
    split_ = split;
    firstSize_ = split ? cut : stamp.size();
    stampLines_ = parts_[Stamp].lineCount();
    if (split)
        firstInkRight_ = inkRight(QStringView(stamp).first(cut), parts_[Stamp].lineAt(0));
    stampTop_ = -1;
    // A date that was the last poll's too will most likely be the next poll's: it is kept.
    if (!split && cut > 0 && stampLines_ == 1 && was.endsWith(rest) && rest != restText_)
        keepRest(stamp, cut);

    if (!oneLine || stampLines_ != 1)
        return std::nullopt;
    const QTextLine line = parts_[Stamp].lineAt(0);
    // Glyphs reach beyond their advances: italics, overhanging letters.
    const qreal overhang = rowHeight() / 2 + 1;
    if (split) {
        // The glyphs before the edit are where they were, and so is the rest where the first
        // piece kept its width: then the columns end where the first piece's glyphs reach, so
        // that the rest need not be painted again.
        const qreal from = line.cursorToX(int(std::max<qsizetype>(edit.prefix - 1, 0)));
        const qreal right = line.naturalTextWidth() == firstWidthBefore
                                ? std::max(inkBefore, firstInkRight_) + 1
                                : width;
        return std::pair{from - overhang, right};
    }
    const Reach now =
        reachOf([&line](qsizetype at) { return line.cursorToX(int(at)); }, stamp.size(), edit);
    // Where the suffix moved, everything after it did too.
    const qreal right =
        before.suffixAt == now.suffixAt ? std::max(before.to, now.to) + overhang : width;
    return std::pair{std::min(before.from, now.from) - overhang, right};
}

qreal SummaryLabel::stampX(qsizetype at) const {
    if (split_ && at >= firstSize_)
        return rest_.lineAt(0).cursorToX(int(at - firstSize_));
    return parts_[Stamp].lineAt(0).cursorToX(int(at));
}

qreal SummaryLabel::inkRight(QStringView text, const QTextLine& line) {
    // No glyph reaches further past the end of the line than past its own advance.
    qreal most = 0;
    for (QChar c : text) {
        auto overhang = overhangs_.constFind(c.unicode());
        if (overhang == overhangs_.cend()) {
            const QFontMetricsF metrics(font());
            overhang = overhangs_.insert(
                c.unicode(),
                std::max<qreal>(0, metrics.boundingRect(c).right() - metrics.horizontalAdvance(c)));
        }
        most = std::max(most, *overhang);
    }
    return line.x() + line.naturalTextWidth() + most;
}

void SummaryLabel::keepRest(const QString& stamp, qsizetype cut) {
    restText_ = stamp.sliced(cut);
    restWidth_ = contentsRect().width();
    layOut(rest_, restText_, 0, 1);
    restInk_ = inkOf(rest_);
    joinsSeamlessly_.clear();
    joinsVisibly_.clear();
    // A time's last character is mostly the seconds' last digit, new at every poll: each digit
    // is tried now, with the stamp's own last character, rather than one at each of the next
    // polls.
    const QString first = stamp.first(cut);
    const QString tried = u"0123456789"_s + first.back();
    for (QChar last : tried) {
        if (joinsSeamlessly_.contains(last) || joinsVisibly_.contains(last))
            continue;
        QString other = first;
        other.back() = last;
        (looksWhole(other) ? joinsSeamlessly_ : joinsVisibly_).append(last);
    }
}

bool SummaryLabel::looksWhole(const QString& first) const {
    if (rest_.lineCount() != 1)
        return false;
    QTextLayout whole;
    QTextLayout alone;
    if (!layOut(whole, first + restText_, 0, 1) || whole.lineCount() != 1 ||
        !layOut(alone, first, 0, 1) || alone.lineCount() != 1)
        return false;
    QList<Placed> joined = placedGlyphs(alone, {});
    joined += placedGlyphs(rest_, QPointF(alone.lineAt(0).naturalTextWidth(), 0) -
                                      rest_.lineAt(0).position());
    return joined == placedGlyphs(whole, {});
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
    const QPoint origin = contentsRect().topLeft();
    for (Part which : {Count, List, Stamp})
        if (rowsOf(which).intersects(event->rect()))
            part(which).draw(&painter, origin);
    if (split_ && parts_[Stamp].lineCount() == 1) {
        // Not painted where none of its pixels are painted again; a pixel more on each side
        // for the smoothing of its edges.
        const QRect ink = restInk_.translated(rest_.lineAt(0).position() + origin)
                              .toAlignedRect()
                              .adjusted(-1, -1, 1, 1);
        if (event->region().intersects(ink))
            rest_.draw(&painter, origin);
    }
}

void SummaryLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        valid_ = false;
        rowHeight_ = 0;
        restText_.clear();
        overhangs_.clear();
    }
    QLabel::changeEvent(event);
}
