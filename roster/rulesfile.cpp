#include "roster/rulesfile.h"

#include "base/tavikerror.h"
#include "base/textfile.h"
#include "roster/friendrules.h"

#include <QFileInfo>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace RulesFile {

FriendRules read(const QDir& dir) {
    const QString path = dir.filePath(QString::fromUtf16(FileName));
    // A dangling link counts as no file, as with the friends file.
    if (!QFileInfo::exists(path))
        return {};
    const QByteArray file = TextFile::readBytes(path);
    QByteArrayView bytes(file);
    const QString cannotRead = u"Cannot read "_s + QString::fromUtf16(FileName) + u": "_s;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // The program writes it in UTF-8 only: anything else is damage, not an older encoding.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError())
        throw TavikError(cannotRead + u"it is not UTF-8 text"_s);
    try {
        return FriendRules::fromLines(TextFile::splitLines(text));
    } catch (const TavikError& error) {
        throw TavikError(cannotRead + error.message());
    }
}

void write(const FriendRules& rules, const QDir& dir) {
    TextFile::writeLines(dir.filePath(QString::fromUtf16(FileName)), rules.lines());
}

} // namespace RulesFile
