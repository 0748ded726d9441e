// Tells once when the desktop's session bus goes away while the program runs (the session's bus
// restarted or killed): the notices and a tray icon shown through it go with it, and Qt does not
// connect again. Polls, the window, the chime and the mails go on.
#pragma once

#include <QObject>
#include <QString>

class SessionBusWatch : public QObject {
    Q_OBJECT
public:
    // Follows the connection Qt keeps to the session bus; on Windows, which has none, nothing.
    explicit SessionBusWatch(QObject* parent = nullptr);

    bool isLost() const { return lost_; }

    // What the status line says of it, plainly and short enough to be read whole there.
    static QString lostMessage();

Q_SIGNALS:
    // Once, when the bus is gone; never from within the constructor. A program started without
    // a session bus has lost nothing and is never told.
    void lost();

private:
    void markLost();

    bool lost_ = false;
};
