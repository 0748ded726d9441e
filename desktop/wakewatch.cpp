#include "desktop/wakewatch.h"

WakeWatch::WakeWatch(QObject* parent)
    : QObject(parent) {
    coalesce_.setSingleShot(true);
    coalesce_.setInterval(Coalesce);
    connect(&coalesce_, &QTimer::timeout, this, &WakeWatch::pollNow);
}

void WakeWatch::woke() {
    // A resume brings the network back a moment later, and some desktops say it twice.
    if (!coalesce_.isActive())
        coalesce_.start();
}

void WakeWatch::watchNetwork() {
    if (!std::exchange(networkAsked_, true))
        followNetwork();
}

void WakeWatch::networkFound(bool online) {
    // Online already when first asked: whatever failed, it was not the network going away.
    if (!online_)
        online_ = online;
    else
        networkChanged(online);
}

void WakeWatch::networkChanged(bool online) {
    const bool wasOnline = online_.value_or(false);
    online_ = online;
    if (online && !wasOnline)
        woke();
}
