#include "presence/systemproxies.h"

#include <QHostAddress>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The first of the variables that is set and not blank.
QString variable(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        // Most are not set: asked so, none is copied.
        if (qEnvironmentVariableIsEmpty(name))
            continue;
        const QString value = qEnvironmentVariable(name).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// An https request falls back on http_proxy, as libproxy and Qt's own reading of the variables
// do, so a user who set only that keeps the proxy.
QString proxyVariable(const QString& scheme) {
    if (scheme == u"https"_s)
        return variable(
            {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "http_proxy", "HTTP_PROXY"});
    return variable({"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"});
}

QStringView withoutDots(QStringView name) {
    while (name.startsWith(u'.'))
        name = name.sliced(1);
    while (name.endsWith(u'.'))
        name.chop(1);
    return name;
}

bool bypassedBy(QStringView entry, const QString& host, const QHostAddress& address) {
    if (entry == u"*")
        return true;
    if (!address.isNull()) {
        if (entry.startsWith(u'[') && entry.endsWith(u']'))
            entry = entry.sliced(1, entry.size() - 2);
        if (entry.contains(u'/')) {
            const auto subnet = QHostAddress::parseSubnet(entry.toString());
            return subnet.second >= 0 && address.isInSubnet(subnet);
        }
        return address.isEqual(QHostAddress(entry.toString()));
    }
    // A domain, with or without a leading "*." or ".", names itself and every host under it.
    if (entry.startsWith(u"*."))
        entry = entry.sliced(1);
    const QStringView domain = withoutDots(entry);
    const QStringView name = withoutDots(host);
    if (domain.isEmpty())
        return false;
    return name.compare(domain, Qt::CaseInsensitive) == 0 ||
           (name.endsWith(domain, Qt::CaseInsensitive) && name.size() > domain.size() &&
            name[name.size() - domain.size() - 1] == u'.');
}

} // namespace

bool SystemProxies::bypasses(QStringView noProxy, const QString& host) {
    if (noProxy.isEmpty())
        return false;
    QString bare = host;
    if (bare.startsWith(u'[') && bare.endsWith(u']'))
        bare = bare.sliced(1, bare.size() - 2);
    const QHostAddress address(bare);
    qsizetype start = 0;
    // Entries are separated by commas, and by blanks as curl also takes them.
    for (qsizetype i = 0; i <= noProxy.size(); ++i) {
        if (i < noProxy.size() && noProxy[i] != u',' && !noProxy[i].isSpace())
            continue;
        if (i > start && bypassedBy(noProxy.sliced(start, i - start), bare, address))
            return true;
        start = i + 1;
    }
    return false;
}

std::optional<QNetworkProxy> SystemProxies::proxyOf(const QString& value) {
    if (value.isEmpty())
        return std::nullopt;
    // "127.0.0.1:3128", without a scheme, is an HTTP proxy, as curl reads it.
    const QUrl url(value.contains(u"://"_s) ? value : u"http://"_s + value);
    const QString scheme = url.scheme().toLower();
    QNetworkProxy::ProxyType type;
    if (scheme == u"http"_s)
        type = QNetworkProxy::HttpProxy;
    else if (scheme == u"socks5"_s || scheme == u"socks5h"_s)
        type = QNetworkProxy::Socks5Proxy;
    else
        return std::nullopt;
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // curl's port for a proxy named without one.
    return QNetworkProxy(type, url.host(), quint16(url.port(1080)), url.userName(), url.password());
}

SystemProxies::SystemProxies(Platform platform, std::unique_ptr<ProxySettingsWatch> watch,
                             std::chrono::milliseconds keep)
    : platform_(std::move(platform))
    , watch_(watch ? std::move(watch) : makeProxySettingsWatch())
    , keep_(keep) {
    QObject::connect(watch_.get(), &ProxySettingsWatch::changed, watch_.get(),
                     [this] { forget(); });
}

SystemProxies::~SystemProxies() = default;

void SystemProxies::forget() {
    const std::lock_guard lock(mutex_);
    kept_.reset();
    ++forgotten_;
}

QList<QNetworkProxy> SystemProxies::platformAnswer(const QNetworkProxyQuery& query) {
    const auto now = UptimeClock::now();
    quint64 forgotten = 0;
    {
        const std::lock_guard lock(mutex_);
        if (kept_ && kept_->query == query && now - kept_->asked < keep_)
            return kept_->answer;
        forgotten = forgotten_;
    }
    QList<QNetworkProxy> answer = platform_(query);
    const std::lock_guard lock(mutex_);
    if (forgotten == forgotten_)
        kept_ = Kept{query, answer, now};
    return answer;
}

QList<QNetworkProxy> SystemProxies::queryProxy(const QNetworkProxyQuery& query) {
    QList<QNetworkProxy> answer;
    if (bypasses(variable({"no_proxy", "NO_PROXY"}), query.peerHostName())) {
        answer = {QNetworkProxy(QNetworkProxy::NoProxy)};
    } else if (const auto proxy = proxyOf(proxyVariable(query.protocolTag()))) {
        answer = {*proxy};
    } else {
        answer = platformAnswer(query);
    }
    last_ = answer.value(0, QNetworkProxy(QNetworkProxy::NoProxy));
    return answer;
}
