#include "desktop/wakewatch.h"

#include <QNetworkInformation>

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
        findNetworkInformation();
}

void WakeWatch::loadNetworkInformation() {
    using Reachability = QNetworkInformation::Reachability;
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    const QNetworkInformation* network = QNetworkInformation::instance();
    watchingNetwork_ = true;
    // Online already when loaded: whatever failed, it was not the network going away.
    online_ = network->reachability() == Reachability::Online;
    connect(network, &QNetworkInformation::reachabilityChanged, this, [this](Reachability now) {
        const bool wasOnline = std::exchange(online_, now == Reachability::Online);
        if (online_ && !wasOnline)
            woke();
    });
}
