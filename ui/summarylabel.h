// The summary label: the count line, everyone online and the time stamp, each laid out on its
// own so that no name's script or direction carries into the others. Each part is laid out and
// shaped once per change and painted from its kept layout; a poll that changes only the time
// stamp repaints only the stamp's rows. A stamp of one row is laid out in two pieces where that
// is known to look the same: what changes from poll to poll (the time), laid out at every poll,
// and what follows its last space (the date), laid out once and kept.
#pragma once

#include <QHash>
#include <QLabel>
#include <QTextLayout>

#include <optional>
#include <utility>

class SkinBackdrop;

class SummaryLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Paints the skin beneath its text itself, with the painter of the text.
    void setBackdrop(const SkinBackdrop* backdrop) { backdrop_ = backdrop; }

    // Shows how many are online, the list of them (`listComplete` false when the list given is
    // already a cut of the room's) and the poll's time stamp. The label's text is what it
    // shows; the whole summary, as far as a screen reader or a tool tip can take it, is its
    // accessible name, and its tool tip where the label shows less.
    void showSummary(qsizetype count, const QString& list, bool listComplete, const QString& stamp);

    // Shows the three parts with a blank row between each two. The list gives way to the others
    // and is cut short with " …" where it does not fit; returns false then.
    bool showSummary(const QString& head, QStringView list, const QString& stamp);

    // Rows of the current font the label has room for.
    int rows() const;

    enum Part { Count, List, Stamp };
    // How a part is laid out as shown: its text, lines and glyph runs. Of a stamp in two pieces,
    // its first piece; `rest()` is then the second, on the same row.
    const QTextLayout& part(Part which) const { return parts_[which]; }
    const QTextLayout* rest() const { return split_ ? &rest_ : nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int rowHeight() const;
    // Lays out the text from row `top`, in at most `rows` rows; false when text is left over.
    bool layOut(QTextLayout& layout, const QString& text, int top, int rows) const;
    // Where a part's laid-out rows lie in the label.
    QRect rowsOf(Part which) const;
    // Lays out what changed and returns where the label looks different now.
    QRegion layOutParts(const QString& head, QStringView list, const QString& stamp);
    // Lays out the stamp, in two pieces where it can; returns the columns, [left, right) in its
    // row, that look different from the stamp laid out before, when they can be told.
    std::optional<std::pair<qreal, qreal>> layOutStamp(const QString& stamp, int rows);
    // Keeps the piece of the stamp from `cut` on, once it is known for which last characters of
    // the piece before it the two pieces look as the whole stamp does.
    void keepRest(const QString& stamp, qsizetype cut);
    // Whether `first` followed by the kept rest paints the same glyphs at the same places as
    // the two in one layout; kerning or a ligature across them would not.
    bool looksWhole(const QString& first) const;
    // Where the stamp's character `at` starts, in whichever piece it is shown.
    qreal stampX(qsizetype at) const;
    // Where the glyphs of `text`, laid out alone on `line`, reach to on the right at most.
    qreal inkRight(QStringView text, const QTextLine& line);

    const SkinBackdrop* backdrop_ = nullptr;
    mutable int rowHeight_ = 0;
    // The count line, the list as shown and the time stamp.
    QString texts_[3];
    QTextLayout parts_[3];
    bool valid_ = false;
    // The list as it was given, and where it was laid out.
    QString listGiven_;
    int listTop_ = 0;
    int listRows_ = 0;
    bool listComplete_ = false;
    // The stamp's rows in the whole room, and the row it was placed at.
    int stampLines_ = 0;
    int stampTop_ = -1;
    // The stamp's second piece, kept from poll to poll: its text, the width it was laid out in,
    // where its glyphs reach from its origin, and the last characters of a first piece it was
    // seen to join seamlessly (or not).
    QTextLayout rest_;
    QString restText_;
    int restWidth_ = -1;
    QRectF restInk_;
    QString joinsSeamlessly_;
    QString joinsVisibly_;
    // Whether the stamp is shown in two pieces, how long its first piece is and where its
    // glyphs reach to.
    bool split_ = false;
    qsizetype firstSize_ = 0;
    qreal firstInkRight_ = 0;
    // How far each character's glyph reaches past its advance, in the label's font.
    QHash<char16_t, qreal> overhangs_;
    // Whether the last list given differed from the one before.
    bool listChanged_ = true;
    // What the accessible name and the tool tip were last made of, beside the list.
    struct Whole {
        qsizetype count = -1;
        QString stamp;
        bool listComplete = false;
        bool complete = false;
        bool operator==(const Whole&) const = default;
    };
    Whole whole_;
};
