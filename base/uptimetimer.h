// Rings every interval of uptime (base/uptimeclock.h): a ring that fell due while the machine
// slept comes as it wakes, where a QTimer, which on Linux counts only the time awake, would
// first wait out the rest of its interval.
#pragma once

#include <QObject>

#include <chrono>
#include <memory>

class UptimeTimer : public QObject {
    Q_OBJECT
public:
    explicit UptimeTimer(QObject* parent = nullptr);
    ~UptimeTimer() override;

    // Rings after interval and then every interval until stopped; a running timer starts over.
    void start(std::chrono::milliseconds interval);
    void stop();
    bool isActive() const { return active_; }

Q_SIGNALS:
    // Once, however many intervals passed since the last ring.
    void timeout();

private:
    class Platform;
    std::unique_ptr<Platform> platform_;
    bool active_ = false;
};
