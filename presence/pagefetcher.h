// Fetches the chat page over HTTP(S) without blocking the window's event loop, through the
// user's proxy (systemproxies.h).
#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;
class QNetworkProxy;
class QNetworkReply;
class QTcpSocket;
class SystemProxies;

class PageFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 MaxPageBytes = 8 * 1024 * 1024;
    // What Qt may hold for us between two reads; the page itself is collected here.
    static constexpr qint64 ReadBufferBytes = 64 * 1024;

    // Asks `proxies` for the proxy (taken over), the system's when none is given.
    explicit PageFetcher(QObject* parent = nullptr, SystemProxies* proxies = nullptr);

    // True while a request is outstanding.
    bool busy() const { return !reply_.isNull() || !probe_.isNull(); }

    // Starts a GET; exactly one of pageOk or failed follows. Returns false, doing nothing,
    // while a request is outstanding.
    bool get(const QUrl& url);

    // How long the server may stay silent before the request fails.
    void setStallTimeout(std::chrono::milliseconds timeout) { stallTimeout_ = timeout; }
    // How long a whole request may take, however steadily the server trickles.
    void setDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }

    // The most bytes the last request's reply held unread at once: the network buffer's peak.
    qint64 peakBufferedBytes() const { return peakBuffered_; }

Q_SIGNALS:
    // The whole body of a successful request, undecoded, with its Content-Type.
    void pageOk(const QByteArray& body, const QByteArray& contentType);
    void failed(const QString& message);

private:
    void readSome();
    void finish();
    void abortWith(const QString& message);
    // Fails with why the proxy cannot be reached, or with the message when it can.
    void checkProxy(const QNetworkProxy& proxy, const QString& otherwise);

    QNetworkAccessManager* manager_;
    // Owned by the manager.
    SystemProxies* proxies_;
    QNetworkRequest request_;
    QPointer<QNetworkReply> reply_;
    QPointer<QTcpSocket> probe_;
    QByteArray body_;
    qint64 peakBuffered_ = 0;
    QTimer stallTimer_;
    QTimer deadlineTimer_;
    std::chrono::milliseconds stallTimeout_{std::chrono::seconds(30)};
    std::chrono::milliseconds deadline_{std::chrono::seconds(30)};
    QString abortMessage_;
};
