// Where the platform keeps the user's proxy settings, for a test that changes them the ways
// programs save them: on Linux the desktops' files in a scratch config folder (XDG_CONFIG_HOME
// while this lives), on Windows a value of the user's Internet Settings key, removed after.
#pragma once

#include <QStringList>
#include <QTemporaryDir>

class ProxySettingsPlace {
public:
    ProxySettingsPlace();
    ~ProxySettingsPlace();
    ProxySettingsPlace(const ProxySettingsPlace&) = delete;
    ProxySettingsPlace& operator=(const ProxySettingsPlace&) = delete;

    // The ways a change is made here, in an order each can follow the one before.
    QStringList ways() const;
    void change(const QString& way);

private:
    QTemporaryDir config_;
    QByteArray configHomeBefore_;
    bool hadConfigHome_ = false;
    int changes_ = 0;
};
