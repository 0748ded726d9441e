#include "presence/proxysettingswatch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

class FileSettingsWatch : public ProxySettingsWatch {
public:
    FileSettingsWatch() {
        const QString config =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // dconf replaces its database by renaming a new one over it, which the folder sees.
        if (QFileInfo(config + u"/dconf"_s).isDir())
            watcher_.addPath(config + u"/dconf"_s);
        for (const QString& file :
             QStringList{config + u"/kioslaverc"_s, u"/etc/sysconfig/proxy"_s})
            if (QFileInfo::exists(file))
                watcher_.addPath(file);
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
                &ProxySettingsWatch::changed);
        connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this](const QString& file) {
            // A file saved by renaming a new one over it drops out of the watch: watch the new.
            if (!watcher_.files().contains(file) && QFileInfo::exists(file))
                watcher_.addPath(file);
            Q_EMIT changed();
        });
    }

private:
    QFileSystemWatcher watcher_;
};

} // namespace

std::unique_ptr<ProxySettingsWatch> makeProxySettingsWatch() {
    return std::make_unique<FileSettingsWatch>();
}
