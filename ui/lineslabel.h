// A label of whole lines, each laid out and drawn on a row of its own, so that no line's script
// or direction carries into the next, as it would in one text layout. Each line is shaped once,
// when it changes, not at every paint.
#pragma once

#include <QLabel>
#include <QStringList>
#include <QTextLayout>

#include <memory>
#include <vector>

class LinesLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Shows the first of `total` lines (`lines` may hold only the first of them) as whole lines
    // that fit the label, cut with "…" where one is too wide; when not all fit, the last row
    // says "+N more", and the lines, as far as a tool tip can take them, become the tool tip and
    // the accessible description. Lines as shown before are neither set nor painted again.
    void showLines(const QStringList& lines, qsizetype total);

    // The label's text becomes the lines, each followed by a line break.
    void setLines(const QStringList& lines);

    // Rows of the current font the label has room for.
    int rows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int rowHeight() const;
    QRect row(qsizetype index) const;

    QStringList lines_;
    // One layout per line, made at the first paint after a change.
    std::vector<std::unique_ptr<QTextLayout>> layouts_;
    mutable int rowHeight_ = 0;
    // What was last given to showLines().
    QStringList given_;
    qsizetype givenTotal_ = -1;
};
