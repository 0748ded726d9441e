// The summary label: the count line, everyone online and the time stamp, each laid out on its
// own so that no name's script or direction carries into the others. Each part is laid out and
// shaped once per change and painted from its kept layout; a poll that changes only the time
// stamp repaints only the stamp's rows.
#pragma once

#include <QLabel>
#include <QTextLayout>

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
    // How a part is laid out as shown: its text, lines and glyph runs.
    const QTextLayout& part(Part which) const { return parts_[which]; }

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
