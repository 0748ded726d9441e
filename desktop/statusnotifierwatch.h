// Follows the desktop's StatusNotifierWatcher on the session bus: which client holds its name,
// and whether a host (a panel's tray) is registered with it to show items. Everything is asked
// without waiting; a bus that is missing or goes away means no host.
#pragma once

#include <QObject>
#include <QString>

class QDBusMessage;
class QTimer;

class StatusNotifierWatch : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierWatch(QObject* parent = nullptr);

    // False until the bus first answered whether a host is there (at once without a bus).
    bool known() const { return known_; }
    bool hostRegistered() const { return hostRegistered_; }
    // The unique bus name of the watcher; empty while none holds the name.
    QString owner() const { return owner_; }
    // Asks the watcher again whether a host is there: not every watcher says when a host leaves
    // (only KDE's has a signal for it). The program asks at each poll, so that nothing but the
    // poll wakes it.
    void askAgain();

Q_SIGNALS:
    // A watcher took the name (straight from another one too), or it went (empty).
    void ownerChanged(const QString& owner);
    // What known() or hostRegistered() say changed.
    void hostChanged();

private Q_SLOTS:
    void hostSignal(const QDBusMessage& message);
    void busGone();

private:
    void setOwner(const QString& owner);
    void askHost();
    void setHost(bool known, bool registered);

    QString owner_;
    bool known_ = false;
    bool hostRegistered_ = false;
    // Answers about an earlier owner, or to an earlier question, are stale.
    quint64 question_ = 0;
    int failures_ = 0;
    QTimer* again_;
};
