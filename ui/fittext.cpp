#include "ui/fittext.h"

using namespace Qt::StringLiterals;

namespace FitText {

Fitted line(const QString& text, const QFontMetrics& metrics, int width) {
    const QString elided = metrics.elidedText(text, Qt::ElideRight, width);
    return {elided, elided == text};
}

Fitted lines(const QStringList& lines, const QFontMetrics& metrics, int width, int rows) {
    Fitted fitted;
    const qsizetype shown =
        lines.size() <= rows ? lines.size() : std::max<qsizetype>(rows - 1, 0);
    QStringList out;
    for (qsizetype i = 0; i < shown; ++i) {
        const Fitted one = line(lines[i], metrics, width);
        fitted.complete = fitted.complete && one.complete;
        out.append(one.text);
    }
    if (shown < lines.size()) {
        fitted.complete = false;
        if (rows > 0)
            out.append(u"+%1 more"_s.arg(lines.size() - shown));
    }
    fitted.text = out.join(u'\n');
    return fitted;
}

} // namespace FitText
