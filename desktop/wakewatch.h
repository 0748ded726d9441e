// When a poll should come at once rather than at the next tick: the machine woke from sleep, or
// the network came back.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

class WakeWatch : public QObject {
    Q_OBJECT
public:
    // Wake-ups and returns of the network this close together give one pollNow().
    static constexpr std::chrono::milliseconds Coalesce{1000};

    // Follows the network from now on, where Qt's network information can tell of it. Loaded,
    // that costs a few megabytes, so it is meant for after a failed poll; later calls do nothing.
    void watchNetwork();

    // True once the machine's sleep is followed; never where nothing tells of it (Linux
    // without a system bus).
    bool watchingSleep() const { return watchingSleep_; }
    // True once watchNetwork() found a backend that tells whether the network is there.
    bool watchingNetwork() const { return watchingNetwork_; }

Q_SIGNALS:
    // The machine woke up or the network came back: poll now. Never from within a call here.
    void pollNow();

protected:
    explicit WakeWatch(QObject* parent = nullptr);

    // The platform's part tells of each wake-up here.
    void woke();
    void setWatchingSleep() { watchingSleep_ = true; }
    // At the first watchNetwork(): loads the network information, or first finds out, without
    // waiting, whether it can tell anything here.
    virtual void findNetworkInformation() { loadNetworkInformation(); }
    void loadNetworkInformation();

private:
    QTimer coalesce_;
    bool watchingSleep_ = false;
    bool networkAsked_ = false;
    bool watchingNetwork_ = false;
    bool online_ = false;
};

// Linux: logind's PrepareForSleep on the system bus, connected to off the window's thread, and
// the network as NetworkManager tells it. Windows: the power broadcast that tells of a resume,
// and the network as the system's network list tells it.
std::unique_ptr<WakeWatch> makeWakeWatch();
