// Tells when the proxy settings the user makes on the desktop or in the system may have changed,
// so that the platform's answer can be kept until then instead of being asked at every poll.
#pragma once

#include <QObject>

#include <memory>

class ProxySettingsWatch : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // Something where the settings are kept changed: ask the platform again.
    void changed();

protected:
    using QObject::QObject;
};

// Linux: the files where GNOME (dconf), KDE (kioslaverc) and the system (/etc/sysconfig/proxy)
// keep the settings libproxy reads. Windows: the Internet Settings keys of the user and of the
// machine in the registry.
std::unique_ptr<ProxySettingsWatch> makeProxySettingsWatch();
