// Whether the desktop has a tray to show the program's icon in, and the moment one appears: Qt
// settles once per process, at its first tray icon, which kind of tray it speaks to, so the icon
// is made only once a tray is there.
#pragma once

#include <QObject>

class TrayHost : public QObject {
    Q_OBJECT
public:
    explicit TrayHost(QObject* parent = nullptr);

    // True once a tray is known to be there; on Windows always. Asking never waits.
    bool available() const { return available_; }

Q_SIGNALS:
    // Once, when a tray is first known; never from within the constructor. Qt follows a tray
    // that restarts after that, so nothing here watches any more.
    void appeared();

private:
    // A tray is there: say so once, and stop watching.
    void settle();

    bool available_ = false;
};
