#include "base/uptimetimer.h"

#include <QTimer>
#include <QWinEventNotifier>

#include <windows.h>

#include <algorithm>

class UptimeTimer::Platform {
public:
    ~Platform() {
        notifier.reset();
        if (timer)
            CloseHandle(timer);
    }

    HANDLE timer = nullptr;
    std::unique_ptr<QWinEventNotifier> notifier;
    // Where no waitable timer could be made.
    QTimer fallback;
};

UptimeTimer::UptimeTimer(QObject* parent)
    : QObject(parent)
    , platform_(std::make_unique<Platform>()) {
    Platform& platform = *platform_;
    // Resets itself once the wait for it is over, so each period rings once.
    platform.timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    if (!platform.timer) {
        connect(&platform.fallback, &QTimer::timeout, this, &UptimeTimer::timeout);
        return;
    }
    platform.notifier = std::make_unique<QWinEventNotifier>(platform.timer);
    platform.notifier->setEnabled(false);
    connect(platform.notifier.get(), &QWinEventNotifier::activated, this, [this] {
        if (active_)
            Q_EMIT timeout();
    });
}

UptimeTimer::~UptimeTimer() = default;

void UptimeTimer::start(std::chrono::milliseconds interval) {
    interval = std::max(interval, std::chrono::milliseconds(1));
    active_ = true;
    if (!platform_->timer) {
        platform_->fallback.start(interval);
        return;
    }
    // A relative due time, in units of 100 ns: Windows counts it on the interrupt time, sleep
    // included, and lets a timer that fell due in sleep expire as the machine wakes.
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>(interval.count()) * 10000;
    SetWaitableTimer(platform_->timer, &due, static_cast<LONG>(interval.count()), nullptr, nullptr,
                     FALSE);
    platform_->notifier->setEnabled(true);
}

void UptimeTimer::stop() {
    active_ = false;
    if (!platform_->timer) {
        platform_->fallback.stop();
        return;
    }
    CancelWaitableTimer(platform_->timer);
    platform_->notifier->setEnabled(false);
}
