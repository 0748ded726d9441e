#include "base/modules.h"

#include "base/tavikerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

using namespace Qt::StringLiterals;

namespace Modules {

QFunctionPointer resolve(const char* name, const char* symbol) {
    const QDir program(QCoreApplication::applicationDirPath());
    // Beside the program in the build tree (tests one folder further down), and under the
    // installation's library folder.
    const QStringList folders{program.path(), program.filePath(u".."_s),
                              program.filePath(QStringLiteral(TAVIK_MODULE_SUBDIR))};
    QString reason;
    for (const QString& folder : folders) {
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

} // namespace Modules
