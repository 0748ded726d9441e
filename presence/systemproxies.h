// The proxy for each request, as the user set it up: the environment's variables, else the
// platform's settings.
#pragma once

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QString>

#include <optional>

// Asked anew for every request, so a setting changed between two polls counts at the next one.
// An answer costs 2 µs from the variables and 0.1 ms from libproxy (bench/bench_proxy), against
// a poll a minute.
class SystemProxies : public QNetworkProxyFactory {
public:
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
    QNetworkProxy last_{QNetworkProxy::NoProxy};
};
