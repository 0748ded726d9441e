// One-line boxes hold one line: a pasted line break becomes a space, so what is saved reads back
// as it was shown.
#pragma once

#include <QString>

class QLineEdit;

namespace OneLineEdit {

// The text with each line break (CR LF, CR, LF, and Unicode's line and paragraph separators)
// turned into a space.
QString oneLine(const QString& text);

// Keeps the box on one line whatever is pasted or typed into it.
void keep(QLineEdit* edit);

} // namespace OneLineEdit
