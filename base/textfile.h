// Reading and atomically writing the program's small line-based text files.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TextFile {

// Files larger than this are refused instead of read.
inline constexpr qsizetype MaxFileBytes = 64 * 1024 * 1024;

// Decodes file bytes: UTF-8 (a leading BOM is skipped), and where the bytes are not valid UTF-8,
// each line on its own as UTF-8 when it is valid UTF-8, else as Latin-1, so names written by
// older 8-bit versions keep their letters beside names added since.
QString decode(const QByteArray& bytes);

// Splits at CR LF or a lone LF. There is always at least one line, even for an empty text, and a
// final line end adds no empty line.
QStringList splitLines(const QString& text);

// The bytes of the regular file at path; throws TavikError naming the file and the reason.
QByteArray readBytes(const QString& path);

// Reads and splits the regular file at path; throws TavikError naming the file and the reason.
QStringList readLines(const QString& path);

// Writes every line followed by CR LF, in UTF-8. The file is replaced only when the whole text
// was written, so a failure leaves the previous file whole. Throws TavikError on failure.
void writeLines(const QString& path, const QStringList& lines);

// Writes the bytes as they are, in the same way.
void writeBytes(const QString& path, const QByteArray& bytes);

} // namespace TextFile
