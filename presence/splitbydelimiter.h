// Cuts a text at a one-character delimiter, dropping empty pieces.
#pragma once

#include <QList>
#include <QStringView>

// At most limit passes; the text left when the limit stops the loop becomes the last piece,
// delimiters and all. Pieces keep their spaces. The pieces are views of the caller's text, which
// must outlive them; the list is the caller's.
QList<QStringView> SplitByDelimiter(QChar delimiter, QStringView text, int limit);
