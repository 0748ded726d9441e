// The summary label: the count line, everyone online and the time stamp, each laid out on its
// own so that no name's script or direction carries into the others. It lays them out once per
// change and paints from those layouts, since it changes at every poll.
#pragma once

#include <QLabel>
#include <QTextLayout>

class SummaryLabel : public QLabel {
public:
    using QLabel::QLabel;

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
};
