/*
 * Prepares the settings on construction, makes numbered changes to them on request and puts the
 * environment or registry back on destruction. A test takes the names from ways() and hands them
 * one at a time to change(), which picks the file and the manner of saving from the wording of the
 * name.
 */
#include "proxysettingsplace.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

#ifdef Q_OS_WIN
const QString InternetSettings =
    u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"_s;
const QString TestValue = u"TavikTestChange"_s;
#else
void writeInPlace(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// As dconf and KDE's settings save: a new file renamed over the old one.
void replace(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file, and commit() renames it over the path; without
    // commit() the old file would stay.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.commit();
    }
}
#endif

} // namespace

ProxySettingsPlace::ProxySettingsPlace() {
#ifndef Q_OS_WIN
    // qgetenv() gives an empty array both for an unset variable and for an empty one, so the
    // destructor needs this flag to tell them apart.
    hadConfigHome_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    configHomeBefore_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    QDir(config_.path()).mkpath(u"dconf"_s);
    // Both files exist from the start, so even the first change replaces a file and does not
    // create one.
    writeInPlace(config_.filePath(u"dconf/user"_s), "GVariant 0");
    writeInPlace(config_.filePath(u"kioslaverc"_s), "[Proxy Settings]\nProxyType=0\n");
#endif
}

ProxySettingsPlace::~ProxySettingsPlace() {
#ifdef Q_OS_WIN
    QSettings(InternetSettings, QSettings::NativeFormat).remove(TestValue);
#else
    if (hadConfigHome_)
        qputenv("XDG_CONFIG_HOME", configHomeBefore_);
    else
        qunsetenv("XDG_CONFIG_HOME");
#endif
}

QStringList ProxySettingsPlace::ways() const {
#ifdef Q_OS_WIN
    return {u"a value of the user's Internet Settings"_s, u"the same value again"_s};
#else
    return {u"GNOME's dconf database replaced"_s, u"KDE's kioslaverc replaced"_s,
            u"kioslaverc replaced again"_s, u"kioslaverc written in place"_s};
#endif
}

void ProxySettingsPlace::change(const QString& way) {
    // The growing number makes each write differ from the last, even when a way is repeated:
    // "ProxyType=1", then "ProxyType=2".
    const QByteArray stamp = QByteArray::number(++changes_);
#ifdef Q_OS_WIN
    Q_UNUSED(way);
    QSettings settings(InternetSettings, QSettings::NativeFormat);
    settings.setValue(TestValue, changes_);
    settings.sync();
#else
    // These tests depend on the texts in ways(): a name that matches neither replaces kioslaverc.
    if (way.startsWith(u"GNOME"_s))
        replace(config_.filePath(u"dconf/user"_s), "GVariant " + stamp);
    else if (way.endsWith(u"in place"_s))
        writeInPlace(config_.filePath(u"kioslaverc"_s), "[Proxy Settings]\nProxyType=" + stamp);
    else
        replace(config_.filePath(u"kioslaverc"_s), "[Proxy Settings]\nProxyType=" + stamp);
#endif
}
