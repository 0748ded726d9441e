// When a poll should come at once rather than at the next tick: the machine woke from sleep, or
// the network came back.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class WakeWatch : public QObject {
    Q_OBJECT
public:
    // Wake-ups and returns of the network this close together give one pollNow().
    static constexpr std::chrono::milliseconds Coalesce{1000};

    // Follows the network from now on, where the system tells of it; meant for after a failed
    // poll. Later calls do nothing.
    void watchNetwork();

    // True once the machine's sleep is followed; never where nothing tells of it (Linux
    // without a system bus).
    bool watchingSleep() const { return watchingSleep_; }
    // True while, after watchNetwork(), something that tells whether the network is there has
    // told it (Linux: NetworkManager has answered and is on the bus).
    bool watchingNetwork() const { return watchingNetwork_; }

Q_SIGNALS:
    // The machine woke up or the network came back: poll now. Never from within a call here.
    void pollNow();

protected:
    explicit WakeWatch(QObject* parent = nullptr);

    // The platform's part tells of each wake-up here.
    void woke();
    void setWatchingSleep() { watchingSleep_ = true; }

    // At the first watchNetwork(): the platform's part starts following the network.
    virtual void followNetwork() = 0;
    void setWatchingNetwork(bool watching) { watchingNetwork_ = watching; }
    // The platform's part tells here whether the network reaches beyond the local one: what it
    // finds on asking (the first answer only sets where things stand) and each change.
    void networkFound(bool online);
    void networkChanged(bool online);

private:
    QTimer coalesce_;
    bool watchingSleep_ = false;
    bool networkAsked_ = false;
    bool watchingNetwork_ = false;
    std::optional<bool> online_;
};

// Linux: logind's PrepareForSleep on the system bus, connected to off the window's thread, and
// NetworkManager's state on the same connection. Windows: the power broadcast that tells of a
// resume, and the network as the system's network list tells it.
std::unique_ptr<WakeWatch> makeWakeWatch();
