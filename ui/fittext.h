// Fitting texts into the window's fixed-size labels without cutting a line or a letter in half.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringList>

class QWidget;

namespace FitText {

struct Fitted {
    QString text;
    // False when something was left out or shortened; the caller then offers the whole text
    // elsewhere (tool tip, accessible description).
    bool complete = true;
};

// The text on one line of the given width, shortened with "…" at the end when it is too wide.
Fitted line(const QString& text, const QFontMetrics& metrics, int width);

// Whole lines only, each on one row of the given width, at most `rows` of them; when not all
// fit, the last row says "+N more" for the N lines left out. `lines` may hold only the first
// lines of `total`, as long as it holds `rows` of them.
Fitted lines(const QStringList& lines, qsizetype total, const QFontMetrics& metrics, int width,
             int rows);

// The height of one row of text in the font as a label lays it out, rounded up; a little more
// than QFontMetrics::lineSpacing() for some fonts, so rows counted by it always fit.
int rowHeight(const QFont& font);

enum class Cut { Anywhere, AtWord };

// The text cut to what fits, word-wrapped as a label wraps it, in `rows` rows of the given
// width, ending in "…" when it was cut (at a word's end with Cut::AtWord, where the last row has
// more than one word); only about that much of the text is laid out.
Fitted wrapped(QStringView text, const QFont& font, int width, int rows, Cut cut = Cut::Anywhere);

// The text cut after `most` characters with " …", since a tool tip or a screen reader takes long
// to show a long one.
QString bounded(const QString& text, qsizetype most);

// Sets the text as the widget's tool tip, shown as it is: Qt takes a tool tip for markup when it
// looks like markup, and text from the page, the server or the files must never load a picture.
// A tool tip that did not change is not set again.
void setPlainToolTip(QWidget* widget, const QString& text);
// The tool tip that shows the text as it is.
QString plainToolTip(const QString& text);

} // namespace FitText
