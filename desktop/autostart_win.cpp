#include "desktop/autostart.h"

#include "base/tavikerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

// The user's own list of programs started at login.
constexpr QStringView RunKey =
    u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

} // namespace

namespace Autostart {

bool isEnabled() {
    return QSettings(RunKey.toString(), QSettings::NativeFormat).contains(u"tavik"_s);
}

void setEnabled(bool enabled) {
    QSettings key(RunKey.toString(), QSettings::NativeFormat);
    if (enabled) {
        // The launcher beside the program starts it in the user's tavik folder, as the Start
        // menu's shortcut does.
        const QString launcher = QDir::toNativeSeparators(
            QDir(QCoreApplication::applicationDirPath()).filePath(u"tavik-launcher.exe"_s));
        key.setValue(u"tavik"_s, QString(u'"' + launcher + u'"'));
    } else {
        key.remove(u"tavik"_s);
    }
    key.sync();
    if (key.status() != QSettings::NoError)
        throw TavikError(enabled ? u"Cannot turn on start at login: the registry refused it"_s
                                 : u"Cannot turn off start at login: the registry refused it"_s);
}

} // namespace Autostart
