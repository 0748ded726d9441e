#include "desktop/autostart.h"

#include "base/tavikerror.h"
#include "base/textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// The XDG autostart entry, named as the menu entry is.
QString entryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           u"/autostart/org.tavik.tavik.desktop"_s;
}

// An argument of a desktop entry's Exec key: quoted, with the characters the quoting reserves
// escaped, and then escaped once more because the key's value is itself an escaped string.
QString execArgument(const QString& path) {
    QString quoted;
    for (QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"%%"_s);
    return u'"' + quoted + u'"';
}

QString stringValue(const QString& text) {
    QString value = text;
    return value.replace(u"\\"_s, u"\\\\"_s).replace(u"\n"_s, u"\\n"_s).replace(u"\r"_s, u"\\r"_s);
}

} // namespace

namespace Autostart {

bool isEnabled() {
    return QFileInfo::exists(entryPath());
}

void setEnabled(bool enabled) {
    const QString path = entryPath();
    if (!enabled) {
        if (QFile::exists(path) && !QFile::remove(path))
            throw TavikError(u"Cannot turn off start at login: "_s + path +
                             u" cannot be removed"_s);
        return;
    }
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw TavikError(u"Cannot turn on start at login: "_s + QFileInfo(path).path() +
                         u" cannot be made"_s);
    // An installed tavik starts through the menu entry's launcher, in the user's tavik folder;
    // one run from elsewhere starts in the folder it runs in now.
    const QDir program(QCoreApplication::applicationDirPath());
    const QString launcher = program.filePath(QStringLiteral(TAVIK_LAUNCHER_SUBPATH));
    QString start;
    if (QFileInfo(launcher).isExecutable())
        start = u"Exec="_s + execArgument(QFileInfo(launcher).absoluteFilePath()) + u'\n';
    else
        start = u"Exec="_s + execArgument(QCoreApplication::applicationFilePath()) + u"\nPath="_s +
                stringValue(QDir::currentPath()) + u'\n';
    const QString entry = u"[Desktop Entry]\n"
                          u"Type=Application\n"
                          u"Name=tavik\n"
                          u"Comment=See which of your friends are in the web chat right now\n"
                          u"Icon=org.tavik.tavik\n"
                          u"Terminal=false\n"_s +
                          start;
    try {
        TextFile::writeBytes(path, entry.toUtf8());
    } catch (const TavikError& error) {
        throw TavikError(u"Cannot turn on start at login: "_s + error.message());
    }
}

} // namespace Autostart
