#include "ui/fittext.h"

#include <QTextLayout>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace FitText {

Fitted line(const QString& text, const QFontMetrics& metrics, int width) {
    const QString elided = metrics.elidedText(text, Qt::ElideRight, width);
    return {elided, elided == text};
}

Fitted lines(const QStringList& lines, qsizetype total, const QFontMetrics& metrics, int width,
             int rows) {
    Fitted fitted;
    const qsizetype shown = std::min(
        lines.size(), total <= rows ? total : std::max<qsizetype>(rows - 1, 0));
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

qsizetype wrappedPrefix(QStringView text, const QFont& font, int width, int rows) {
    if (rows <= 0 || width <= 0)
        return 0;
    // No glyph is narrower than a pixel, so no more than this can fit.
    const qsizetype most = std::min<qsizetype>(text.size(), qsizetype(rows) * (width + 1));
    QTextLayout layout(text.first(most).toString(), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype end = 0;
    for (int row = 0; row < rows; ++row) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return end;
}

Fitted wrapped(QStringView text, const QFont& font, int width, int rows) {
    qsizetype end = wrappedPrefix(text, font, width, rows);
    if (end >= text.size())
        return {text.toString(), true};
    // Room for the ellipsis: shorten until the cut text and "…" fit the rows too.
    QString cut;
    do {
        cut = text.first(end).trimmed().toString() + u" …"_s;
        end -= std::max<qsizetype>(1, end / 50);
    } while (end > 0 && wrappedPrefix(cut, font, width, rows) < cut.size());
    return {cut, false};
}

} // namespace FitText
