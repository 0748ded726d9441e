// The fetcher's cookies, kept within a browser's bounds, so that a site that sets a new cookie
// at every answer cannot grow the program's memory and its requests over months of polling.
#pragma once

#include <QDateTime>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

#include <functional>
#include <map>
#include <tuple>

class BoundedCookieJar : public QNetworkCookieJar {
public:
    // A site is a cookie's domain, a leading dot aside.
    static constexpr qsizetype PerSite = 50;
    static constexpr qsizetype Total = 150;
    // Name, value and attributes, as the cookie is written in a Set-Cookie header.
    static constexpr qsizetype CookieBytes = 4096;

    // clock: the time now, for the cookies' expiry (the system's when empty).
    explicit BoundedCookieJar(std::function<QDateTime()> clock = {}, QObject* parent = nullptr);

    // The cookies a request to url carries; each of them counts as used.
    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override;
    // Refuses a cookie larger than CookieBytes, as browsers ignore it, and keeps the bounds by
    // dropping the expired cookies, then the least recently set or used.
    bool insertCookie(const QNetworkCookie& cookie) override;
    bool deleteCookie(const QNetworkCookie& cookie) override;

    // How many cookies the jar holds.
    qsizetype count() const { return allCookies().size(); }
    static qsizetype sizeOf(const QNetworkCookie& cookie);

private:
    using Identity = std::tuple<QByteArray, QString, QString>;
    // The later of when a cookie was set and when it was last sent; the set breaks a tie among
    // cookies sent together, oldest first.
    struct Stamp {
        quint64 used = 0;
        quint64 set = 0;
        auto operator<=>(const Stamp&) const = default;
    };

    QDateTime now() const;
    bool expired(const QNetworkCookie& cookie, const QDateTime& now) const;
    void keepBounds(const QString& site);
    Stamp stampOf(const QNetworkCookie& cookie) const;

    std::function<QDateTime()> clock_;
    // Uses are counted in cookiesForUrl, which Qt calls as const.
    mutable std::map<Identity, Stamp> stamps_;
    mutable quint64 tick_ = 0;
};
