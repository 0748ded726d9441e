// The summary label: a fixed-size, word-wrapped label that lays its text out once per change and
// paints from that layout, since it changes at every poll.
#pragma once

#include <QLabel>
#include <QTextLayout>

class SummaryLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Shows the text as a word-wrapped label would; returns false, showing nothing new, when it
    // does not fit the label's rows.
    bool showIfItFits(const QString& text);

    // Rows of the current font the label has room for.
    int rows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Lays out text up to `rows` rows; false when some text is left over.
    bool layOut(const QString& text);
    int rowHeight() const;

    mutable int rowHeight_ = 0;
    QTextLayout layout_;
    QString laidOut_;
    bool valid_ = false;
};
