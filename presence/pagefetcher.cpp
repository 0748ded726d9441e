#include "presence/pagefetcher.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace {

qint64 wholeSeconds(std::chrono::milliseconds duration) {
    return std::chrono::ceil<std::chrono::seconds>(duration).count();
}

// Qt leaves some reasons blank ("Decompression failed: "); the message must still say why.
QString reasonOf(const QNetworkReply& reply) {
    QString reason = reply.errorString().trimmed();
    if (reason.endsWith(u':'))
        reason += reply.error() == QNetworkReply::ProtocolFailure || reason.contains(u"ompress"_s)
                      ? u" the compressed page is damaged or unpacks to an unsafe size"_s
                      : u" the server broke off the transfer"_s;
    if (reason.isEmpty())
        reason = u"the transfer failed (network error %1)"_s.arg(int(reply.error()));
    return reason;
}

} // namespace

namespace {

// The platform's own proxy settings, as the user set them: http_proxy, https_proxy and no_proxy
// (and the desktop's settings) on Linux, the system's settings on Windows. Asking costs about
// 80 µs on Linux (libproxy reads its sources anew each time), so an answer is kept for a while:
// polls in quick succession ask once, and a changed setting counts within half a minute.
class SystemProxies : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const QString key = query.url().scheme() + u' ' + query.peerHostName() + u' ' +
                            QString::number(query.peerPort()) + u' ' +
                            QString::number(int(query.queryType()));
        if (key != key_ || !asked_.isValid() || asked_.hasExpired(30000)) {
            answer_ = systemProxyForQuery(query);
            key_ = key;
            asked_.start();
        }
        return answer_;
    }

private:
    QString key_;
    QList<QNetworkProxy> answer_;
    QElapsedTimer asked_;
};

} // namespace

PageFetcher::PageFetcher(QObject* parent)
    : QObject(parent)
    , manager_(new QNetworkAccessManager(this)) {
    manager_->setProxyFactory(new SystemProxies);
    manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    stallTimer_.setSingleShot(true);
    connect(&stallTimer_, &QTimer::timeout, this, [this] {
        abortWith(u"The chat page did not answer within %1 s"_s.arg(wholeSeconds(stallTimeout_)));
    });
    deadlineTimer_.setSingleShot(true);
    connect(&deadlineTimer_, &QTimer::timeout, this, [this] {
        abortWith(u"The chat page did not finish within %1 s"_s.arg(wholeSeconds(deadline_)));
    });
}

bool PageFetcher::get(const QUrl& url) {
    if (busy())
        return false;
    abortMessage_.clear();
    body_.clear();
    peakBuffered_ = 0;
    QNetworkRequest request(url);
    // Names the program and where to reach its makers, as crawlers do, so that the chat site's
    // operator can see who polls.
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArrayLiteral("tavik/" TAVIK_VERSION " (+" TAVIK_HOMEPAGE ")"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    reply_ = manager_->get(request);
    // Without a bound Qt buffers whatever the server sends, however much, before we see it.
    reply_->setReadBufferSize(ReadBufferBytes);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        if (reply_ &&
            reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong() > MaxPageBytes)
            abortWith(u"The chat page is larger than 8 MiB"_s);
    });
    connect(reply_, &QNetworkReply::readyRead, this, &PageFetcher::readSome);
    // Compressed bytes may arrive before anything can be read; they still show the server lives.
    connect(reply_, &QNetworkReply::downloadProgress, this,
            [this] { stallTimer_.start(stallTimeout_); });
    connect(reply_, &QNetworkReply::finished, this, &PageFetcher::finish);
    stallTimer_.start(stallTimeout_);
    deadlineTimer_.start(deadline_);
    return true;
}

void PageFetcher::readSome() {
    if (!reply_ || !abortMessage_.isEmpty())
        return;
    stallTimer_.start(stallTimeout_);
    peakBuffered_ = std::max(peakBuffered_, reply_->bytesAvailable());
    body_ += reply_->read(MaxPageBytes + 1 - body_.size());
    if (body_.size() > MaxPageBytes)
        abortWith(u"The chat page is larger than 8 MiB"_s);
}

void PageFetcher::abortWith(const QString& message) {
    if (!reply_ || !abortMessage_.isEmpty())
        return;
    abortMessage_ = message;
    reply_->abort();
}

void PageFetcher::finish() {
    if (reply_ && abortMessage_.isEmpty())
        readSome();
    stallTimer_.stop();
    deadlineTimer_.stop();
    QNetworkReply* reply = reply_.data();
    reply_.clear();
    if (!reply)
        return;
    reply->deleteLater();
    const QByteArray body = std::exchange(body_, {});

    if (!abortMessage_.isEmpty()) {
        Q_EMIT failed(abortMessage_);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        const QString reason =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        Q_EMIT failed(QString(u"The chat page answered %1 "_s.arg(status) + reason).trimmed());
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        Q_EMIT failed(u"Cannot fetch the chat page: "_s + reasonOf(*reply));
        return;
    }
    Q_EMIT pageOk(body, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
}
