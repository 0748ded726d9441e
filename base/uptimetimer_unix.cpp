/*
 * Turns expirations of a kernel timer into Qt signals: the descriptor becomes readable, the
 * notifier wakes the event loop, and its handler drains the descriptor before emitting timeout. If
 * the constructor gets no descriptor, fd stays negative and start and stop drive a QTimer instead.
 * Otherwise the notifier is enabled by start and disabled by stop.
 */
#include "base/uptimetimer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>

class UptimeTimer::Platform {
public:
    // The notifier watches fd, so it goes before the descriptor is closed.
    ~Platform() {
        notifier.reset();
        if (fd >= 0)
            close(fd);
    }

    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    // Where the kernel has no timer on that clock; it waits out a suspend.
    QTimer fallback;
};

namespace {

// Splits off whole seconds because tv_nsec must stay below 1,000,000,000: 1500 ms gives 1 s and
// 500,000,000 ns.
timespec toTimespec(std::chrono::milliseconds span) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
    return {static_cast<time_t>(seconds.count()),
            static_cast<long>(std::chrono::nanoseconds(span - seconds).count())};
}

} // namespace

UptimeTimer::UptimeTimer(QObject* parent)
    : QObject(parent)
    , platform_(std::make_unique<Platform>()) {
    Platform& platform = *platform_;
    platform.fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (platform.fd < 0) {
        connect(&platform.fallback, &QTimer::timeout, this, &UptimeTimer::timeout);
        return;
    }
    platform.notifier = std::make_unique<QSocketNotifier>(platform.fd, QSocketNotifier::Read);
    platform.notifier->setEnabled(false);
    connect(platform.notifier.get(), &QSocketNotifier::activated, this, [this] {
        // Reading resets the kernel's count of expirations; left unread, the descriptor would stay
        // readable and the notifier would fire again at once.
        quint64 expirations = 0;
        if (read(platform_->fd, &expirations, sizeof expirations) == sizeof expirations && active_)
            Q_EMIT timeout();
    });
}

UptimeTimer::~UptimeTimer() = default;

void UptimeTimer::start(std::chrono::milliseconds interval) {
    // A zero time would disarm the timer.
    interval = std::max(interval, std::chrono::milliseconds(1));
    active_ = true;
    if (platform_->fd < 0) {
        platform_->fallback.start(interval);
        return;
    }
    itimerspec spec{};
    spec.it_value = toTimespec(interval);
    spec.it_interval = spec.it_value;
    timerfd_settime(platform_->fd, 0, &spec, nullptr);
    platform_->notifier->setEnabled(true);
}

void UptimeTimer::stop() {
    active_ = false;
    if (platform_->fd < 0) {
        platform_->fallback.stop();
        return;
    }
    // A zero it_value disarms the timer.
    const itimerspec disarmed{};
    timerfd_settime(platform_->fd, 0, &disarmed, nullptr);
    platform_->notifier->setEnabled(false);
}
