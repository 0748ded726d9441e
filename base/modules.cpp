#include "base/modules.h"

#include "base/tavikerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

using namespace Qt::StringLiterals;

namespace Modules {

namespace {

// Beside the program in the build tree (tests one folder further down), and then where an
// installation keeps them.
QStringList folders(const QString& installed) {
    const QDir program(QCoreApplication::applicationDirPath());
    return {program.path(), program.filePath(u".."_s), program.filePath(installed)};
}

} // namespace

QFunctionPointer resolve(const char* name, const char* symbol) {
    QString reason;
    for (const QString& folder : folders(QStringLiteral(TAVIK_MODULE_SUBDIR))) {
        QLibrary library(QDir(folder).filePath(QString::fromLatin1(name)));
        // A loaded module stays loaded: what it made lives as long as the program.
        if (library.load()) {
            if (QFunctionPointer function = library.resolve(symbol))
                return function;
            reason = library.errorString();
            break;
        }
        // A module that is there but cannot load (a library of its own missing) says the most.
        const QString error = library.errorString();
        if (reason.isEmpty() || !error.contains(u"No such file"_s))
            reason = error;
    }
    throw TavikError(
        u"the module %1 could not be loaded: %2"_s.arg(QLatin1StringView(name), reason));
}

QString helper(const char* name) {
    const QStringList places = folders(QStringLiteral(TAVIK_HELPER_SUBDIR));
    for (const QString& folder : places) {
        const QFileInfo program(QDir(folder).filePath(QString::fromLatin1(name)));
        if (program.isFile() && program.isExecutable())
            return program.absoluteFilePath();
    }
    // Where it should be once installed says the most to a user.
    throw TavikError(u"%1 is missing from %2"_s.arg(QLatin1StringView(name),
                                                    QDir::cleanPath(places.last())));
}

} // namespace Modules
