/*
 * Adds a clock of its own and eviction by use to Qt's cookie jar. Accepted inserts and lookups
 * advance one shared counter, whose value is stamped on the cookies concerned under their name,
 * domain and path. After an insert the jar is cut back: expired cookies go first, then those with
 * the lowest stamps. A stamp has to go together with its cookie, or the map would outgrow the jar.
 */
#include "presence/boundedcookiejar.h"

#include <algorithm>

namespace {

std::tuple<QByteArray, QString, QString> identityOf(const QNetworkCookie& cookie) {
    return {cookie.name(), cookie.domain(), cookie.path()};
}

// Both .example.com and example.com count as example.com, while a.example.com has a bound of its
// own.
QString siteOf(const QNetworkCookie& cookie) {
    const QString domain = cookie.domain();
    return domain.startsWith(u'.') ? domain.sliced(1) : domain;
}

} // namespace

BoundedCookieJar::BoundedCookieJar(std::function<QDateTime()> clock, QObject* parent)
    : QNetworkCookieJar(parent)
    , clock_(std::move(clock)) {}

QList<QNetworkCookie> BoundedCookieJar::cookiesForUrl(const QUrl& url) const {
    QList<QNetworkCookie> cookies = QNetworkCookieJar::cookiesForUrl(url);
    const QDateTime now = this->now();
    // Expired cookies are only left out of the answer; they stay in the jar until a later insert
    // or delete removes them.
    cookies.removeIf([&](const QNetworkCookie& cookie) { return expired(cookie, now); });
    // One tick serves the whole request: cookies set at 1 and 2 and sent together at 3 hold {3, 1}
    // and {3, 2}, so the first is dropped first.
    const quint64 use = ++tick_;
    for (const QNetworkCookie& cookie : std::as_const(cookies)) {
        const auto found = stamps_.find(identityOf(cookie));
        if (found != stamps_.end())
            found->second.used = use;
    }
    return cookies;
}

bool BoundedCookieJar::insertCookie(const QNetworkCookie& cookie) {
    if (sizeOf(cookie) > CookieBytes)
        return false;
    // An expired cookie deletes the one it names, as Qt's jar does, but by the jar's clock.
    if (expired(cookie, now())) {
        deleteCookie(cookie);
        return false;
    }
    if (!QNetworkCookieJar::insertCookie(cookie))
        return false;
    const quint64 set = ++tick_;
    stamps_[identityOf(cookie)] = {set, set};
    keepBounds(siteOf(cookie));
    return true;
}

bool BoundedCookieJar::deleteCookie(const QNetworkCookie& cookie) {
    stamps_.erase(identityOf(cookie));
    return QNetworkCookieJar::deleteCookie(cookie);
}

qsizetype BoundedCookieJar::sizeOf(const QNetworkCookie& cookie) {
    return cookie.toRawForm(QNetworkCookie::Full).size();
}

QDateTime BoundedCookieJar::now() const {
    return clock_ ? clock_() : QDateTime::currentDateTimeUtc();
}

bool BoundedCookieJar::expired(const QNetworkCookie& cookie, const QDateTime& now) const {
    return !cookie.isSessionCookie() && cookie.expirationDate() <= now;
}

// A cookie without a stamp gets {0, 0}, below every tick handed out, so it is dropped before
// stamped ones.
BoundedCookieJar::Stamp BoundedCookieJar::stampOf(const QNetworkCookie& cookie) const {
    const auto found = stamps_.find(identityOf(cookie));
    return found == stamps_.end() ? Stamp{} : found->second;
}

void BoundedCookieJar::keepBounds(const QString& site) {
    QList<QNetworkCookie> cookies = allCookies();
    const qsizetype held = cookies.size();
    const auto drop = [&](QList<QNetworkCookie>::iterator it) {
        stamps_.erase(identityOf(*it));
        return cookies.erase(it);
    };
    const QDateTime now = this->now();
    for (auto it = cookies.begin(); it != cookies.end();)
        it = expired(*it, now) ? drop(it) : it + 1;
    const auto leastRecent = [&](auto&& counts) {
        auto oldest = cookies.end();
        for (auto it = cookies.begin(); it != cookies.end(); ++it)
            if (counts(*it) && (oldest == cookies.end() || stampOf(*it) < stampOf(*oldest)))
                oldest = it;
        return oldest;
    };
    const auto ofSite = [&](const QNetworkCookie& cookie) { return siteOf(cookie) == site; };
    // The count is over the bound here, so leastRecent finds a cookie and drop is not handed
    // end().
    while (std::count_if(cookies.cbegin(), cookies.cend(), ofSite) > PerSite)
        drop(leastRecent(ofSite));
    while (cookies.size() > Total)
        drop(leastRecent([](const QNetworkCookie&) { return true; }));
    // Cookies are only removed above, so an equal size means an unchanged list.
    if (cookies.size() != held)
        setAllCookies(cookies);
}
