/*
 * Replaces line breaks with spaces, once for a given text or at each change of a line edit.
 */
#include "ui/onelineedit.h"

#include <QLineEdit>
#include <QRegularExpression>

namespace OneLineEdit {

QString oneLine(const QString& text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n\u0085\u2028\u2029]"));
    QString line = text;
    return line.replace(lineBreak, QStringLiteral(" "));
}

void keep(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        const QString line = oneLine(text);
        // setText() below emits textChanged again; that second pass finds nothing to replace and
        // stops here.
        if (line == text)
            return;
        // Only CR LF shortens the text: "a\r\nb" goes from 4 characters to 3, so a cursor at 4
        // moves to 3.
        const int cursor = edit->cursorPosition() - int(text.size() - line.size());
        edit->setText(line);
        edit->setCursorPosition(std::max(0, cursor));
    });
}

} // namespace OneLineEdit
