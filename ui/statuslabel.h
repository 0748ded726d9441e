// The status line: the message whole where it fits the label's rows, otherwise cut at a word
// with an ellipsis and the whole message as its tool tip; the whole is its accessible name.
#pragma once

#include <QLabel>

class StatusLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Shows the message in the colour; what did not change is not set again.
    void showStatus(const QString& message, const QColor& colour);

private:
    // Rows of the label's font it has room for, measured once.
    int rows_ = 0;
};
