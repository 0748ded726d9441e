#include "base/textfile.h"

#include "base/tavikerror.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace TextFile {
namespace {

QString displayName(const QString& path) {
    return QFileInfo(path).fileName();
}

} // namespace

QString decode(const QByteArray& bytes) {
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(data);
    if (!utf8.hasError())
        return text;

    // A file edited by several programs may mix encodings, so each line is decoded on its own.
    text.clear();
    text.reserve(data.size());
    while (!data.isEmpty()) {
        const qsizetype end = data.indexOf('\n');
        const QByteArrayView line = end < 0 ? data : data.first(end + 1);
        QStringDecoder lineDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = lineDecoder(line);
        text += lineDecoder.hasError() ? QString::fromLatin1(line) : decoded;
        data = data.sliced(line.size());
    }
    return text;
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype pos = 0;
    do {
        qsizetype end = text.indexOf(u'\n', pos);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        else if (end > pos && text.at(end - 1) == u'\r')
            --end;
        lines.append(text.sliced(pos, end - pos));
        pos = next;
    } while (pos < text.size());
    return lines;
}

QByteArray readBytes(const QString& path) {
    // A FIFO would block the open and a device could feed memory forever, so only a regular
    // file of sane size is read.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw TavikError(u"Cannot open "_s + displayName(path) + u": it is not a regular file"_s);
    const QString tooLarge = u"Cannot read "_s + displayName(path) +
                             u": it is larger than %1 MiB"_s.arg(MaxFileBytes / (1024 * 1024));
    if (info.size() > MaxFileBytes)
        throw TavikError(tooLarge);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TavikError(u"Cannot open "_s + displayName(path) + u": "_s + file.errorString());
    // Read by what the file holds: asked for the limit, QIODevice would allocate all of it. A
    // file that grew since it was looked at is read on, still within the limit.
    QByteArray bytes = file.read(std::min(file.size(), qint64(MaxFileBytes)) + 1);
    if (!file.atEnd() && bytes.size() <= MaxFileBytes)
        bytes += file.read(MaxFileBytes + 1 - bytes.size());
    if (file.error() != QFileDevice::NoError)
        throw TavikError(u"Cannot read "_s + displayName(path) + u": "_s + file.errorString());
    if (bytes.size() > MaxFileBytes)
        throw TavikError(tooLarge);
    return bytes;
}

QStringList readLines(const QString& path) {
    return splitLines(decode(readBytes(path)));
}

void writeLines(const QString& path, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    writeBytes(path, bytes);
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // Unbuffered, so a write that stops short is retried at once and fails with its reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw TavikError(u"Cannot create "_s + displayName(path) + u": "_s + file.errorString());
    // A short write sets no error; writing the rest then fails with the real reason (a full
    // disk, say). QSaveFile::commit() can report success after a failed final flush, so flush
    // first.
    qsizetype written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += n;
    }
    if (written != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw TavikError(u"Cannot write "_s + displayName(path) + u": "_s + reason);
    }
    if (!file.commit())
        throw TavikError(u"Cannot write "_s + displayName(path) + u": "_s + file.errorString());
}

} // namespace TextFile
