#include "ui/fittext.h"

#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace FitText {

Fitted line(const QString& text, const QFontMetrics& metrics, int width) {
    // A short line fits whatever its letters; measuring it would cost a text shaping.
    if (text.size() * qsizetype(metrics.maxWidth()) <= width)
        return {text, true};
    // Qt shapes the whole text to elide it; no more characters are measured than the row has
    // pixels, and a text cut there ends in "…" even where the rest would have fit.
    const qsizetype most = qsizetype(std::max(width, 1)) + 1;
    const QString measured = text.size() > most ? text.first(most) + u'…' : text;
    const QString elided = metrics.elidedText(measured, Qt::ElideRight, width);
    return {elided, elided == text};
}

Fitted lines(const QStringList& lines, qsizetype total, const QFontMetrics& metrics, int width,
             int rows) {
    Fitted fitted;
    const qsizetype shown =
        std::min(lines.size(), total <= rows ? total : std::max<qsizetype>(rows - 1, 0));
    QStringList out;
    for (qsizetype i = 0; i < shown; ++i) {
        const Fitted one = line(lines[i], metrics, width);
        fitted.complete = fitted.complete && one.complete;
        out.append(one.text);
    }
    if (shown < total) {
        fitted.complete = false;
        if (rows > 0)
            out.append(u"+%1 more"_s.arg(total - shown));
    }
    fitted.text = out.join(u'\n');
    return fitted;
}

int rowHeight(const QFont& font) {
    QTextLayout layout(u"Xg"_s, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1000);
    layout.endLayout();
    return std::max(QFontMetrics(font).lineSpacing(), qCeil(line.height()));
}

namespace {

// Lays out as much of the text as may fit into `rows` rows: a first guess from the font's
// average character, grown until the rows are full or the text is done.
struct Wrapped {
    qsizetype end = 0;       // where the text of the last row ends
    qsizetype lastStart = 0; // where the last row begins
    qreal lastWidth = 0;     // the last row's width as laid out
};

Wrapped layOut(QStringView text, const QFont& font, int width, int rows) {
    const QFontMetrics metrics(font);
    qsizetype guess = qsizetype(rows) * (width / std::max(1, metrics.averageCharWidth()) + 4);
    for (;;) {
        const qsizetype take = std::min(guess, text.size());
        QTextLayout layout(text.first(take).toString(), font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        Wrapped wrapped;
        int row = 0;
        for (; row < rows; ++row) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            wrapped.lastStart = line.textStart();
            wrapped.end = line.textStart() + line.textLength();
            wrapped.lastWidth = line.naturalTextWidth();
        }
        layout.endLayout();
        // Done when the rows are full before the laid-out text ends, or the whole text fits.
        if (take == text.size() || (row == rows && wrapped.end < take))
            return wrapped;
        guess *= 2;
    }
}

} // namespace

Fitted wrapped(QStringView text, const QFont& font, int width, int rows, Cut cut) {
    if (rows <= 0 || width <= 0)
        return {QString(), text.isEmpty()};
    const Wrapped laid = layOut(text, font, width, rows);
    if (laid.end >= text.size())
        return {text.toString(), true};
    // The last row makes room for " …" by giving up characters from its end.
    const QFontMetricsF metrics(font);
    const QString ellipsis = u" …"_s;
    qsizetype end = laid.end;
    qreal room = width - laid.lastWidth;
    while (end > laid.lastStart &&
           (room < metrics.horizontalAdvance(ellipsis) || text[end - 1].isSpace())) {
        // Trailing spaces were never part of the row's width.
        if (!text[end - 1].isSpace())
            room += metrics.horizontalAdvance(text[end - 1]);
        --end;
    }
    if (cut == Cut::AtWord && end < text.size() && !text[end].isSpace()) {
        // Back to the space before the word the cut fell in, where the row has one.
        qsizetype space = end;
        while (space > laid.lastStart && !text[space - 1].isSpace())
            --space;
        while (space > laid.lastStart && text[space - 1].isSpace())
            --space;
        if (space > laid.lastStart)
            end = space;
    }
    return {text.first(end).toString() + ellipsis, false};
}

QString bounded(const QString& text, qsizetype most) {
    return text.size() <= most ? text : text.first(most) + u" …"_s;
}

QString plainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

void setPlainToolTip(QWidget* widget, const QString& text) {
    const QString tip = plainToolTip(text);
    if (widget->toolTip() != tip)
        widget->setToolTip(tip);
}

} // namespace FitText
