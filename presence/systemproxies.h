// The proxy for each request, as the user set it up: the environment's variables, else the
// platform's settings.
#pragma once

#include "base/uptimeclock.h"
#include "presence/proxysettingswatch.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The variables are read anew for every request, so a change counts at the next poll. The
// platform's answer (libproxy on Linux: as much work as the rest of a poll's fetch) is kept
// until something says it may be out of date: the settings it comes from changed, a request
// failed, or it has been kept for KeepAnswer.
class SystemProxies : public QNetworkProxyFactory {
public:
    using Platform = std::function<QList<QNetworkProxy>(const QNetworkProxyQuery&)>;
    // What no watch can tell is taken up within this: a proxy script's answer, which can follow
    // the network the machine is on, or settings kept where they are not watched.
    static constexpr std::chrono::minutes KeepAnswer{10};

    // The platform is Qt's answer from the system's settings, and the watch the platform's own,
    // unless a test gives others.
    explicit SystemProxies(Platform platform = &QNetworkProxyFactory::systemProxyForQuery,
                           std::unique_ptr<ProxySettingsWatch> watch = {},
                           std::chrono::milliseconds keep = KeepAnswer);
    ~SystemProxies() override;

    // The next request asks the platform again: the last one failed, and a stale answer may be
    // why, or the user who changed a setting retries.
    void forget();

    // http_proxy, https_proxy, all_proxy and no_proxy (or their upper-case names) where set, read
    // as curl reads them; else the platform's answer: the desktop's settings through libproxy on
    // Linux, the system's settings on Windows.
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

    // The proxy of the last answer; a NoProxy one when the last request went direct.
    const QNetworkProxy& lastProxy() const { return last_; }

    // Whether a no_proxy list (hosts, domains, IP addresses and ranges, or "*" for every host)
    // names the host.
    static bool bypasses(QStringView noProxy, const QString& host);
    // A proxy variable's value: an http or socks5 URL, or host:port for an HTTP proxy. None for a
    // scheme Qt cannot use (https, socks4), which leaves the choice to the platform as before.
    static std::optional<QNetworkProxy> proxyOf(const QString& value);

private:
    QList<QNetworkProxy> platformAnswer(const QNetworkProxyQuery& query);

    Platform platform_;
    std::unique_ptr<ProxySettingsWatch> watch_;
    std::chrono::milliseconds keep_;
    // Qt may ask from the threads it fetches on.
    std::mutex mutex_;
    struct Kept {
        QNetworkProxyQuery query;
        QList<QNetworkProxy> answer;
        // A sleep counts: the machine may wake on another network.
        UptimeClock::time_point asked;
    };
    std::optional<Kept> kept_;
    // Counts forget()s, so that an answer asked before one is not kept after it.
    quint64 forgotten_ = 0;
    QNetworkProxy last_{QNetworkProxy::NoProxy};
};
