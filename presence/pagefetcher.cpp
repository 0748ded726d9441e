#include "presence/pagefetcher.h"

#include "presence/boundedcookiejar.h"
#include "presence/systemproxies.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

#include <algorithm>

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

PageFetcher::PageFetcher(QObject* parent, SystemProxies* proxies)
    : QObject(parent)
    , manager_(new QNetworkAccessManager(this))
    , proxies_(proxies ? proxies : new SystemProxies) {
    manager_->setProxyFactory(proxies_);
    // A failed request asks for the proxy anew next time: the answer kept may be why it failed.
    // Connected first, so the proxy is forgotten before anyone hears of the failure.
    connect(this, &PageFetcher::failed, this, [this] { proxies_->forget(); });
    // Qt's own jar keeps every cookie a site ever sets.
    manager_->setCookieJar(new BoundedCookieJar);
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
    // The same page poll after poll: its request is made once.
    if (request_.url() != url) {
        request_ = QNetworkRequest(url);
        // Names the program and where to reach its makers, as crawlers do, so that the chat
        // site's operator can see who polls.
        request_.setHeader(QNetworkRequest::UserAgentHeader,
                           QByteArrayLiteral("tavik/" TAVIK_VERSION " (+" TAVIK_HOMEPAGE ")"));
        request_.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                              QNetworkRequest::AlwaysNetwork);
    }
    reply_ = manager_->get(request_);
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
    const qint64 buffered = reply_->bytesAvailable();
    peakBuffered_ = std::max(peakBuffered_, buffered);
    // What is there, within the limit (asked for the limit itself, QIODevice would allocate all
    // of it at each read), read straight onto the end of the page. Growing the page by resize()
    // lets the allocator move a big one without copying it; appending a copy moved it by hand
    // into fresh memory, and faulting in 4 MB of it at once held the window for 13 ms.
    const qint64 wanted = std::min(buffered, qint64(MaxPageBytes) + 1 - body_.size());
    if (wanted > 0) {
        const qsizetype had = body_.size();
        body_.resize(had + wanted);
        const qint64 got = reply_->read(body_.data() + had, wanted);
        body_.resize(had + std::max<qint64>(got, 0));
    }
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
        const QString message = u"Cannot fetch the chat page: "_s + reasonOf(*reply);
        // Qt reports a proxy it cannot reach in as many ways as there are kinds of proxy and
        // request, often as if the site were down; asking the proxy itself tells them apart.
        if (status == 0 && proxies_->lastProxy().type() != QNetworkProxy::NoProxy)
            checkProxy(proxies_->lastProxy(), message);
        else
            Q_EMIT failed(message);
        return;
    }
    Q_EMIT pageOk(body, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
}

void PageFetcher::checkProxy(const QNetworkProxy& proxy, const QString& otherwise) {
    auto* probe = new QTcpSocket(this);
    probe_ = probe;
    probe->setProxy(QNetworkProxy::NoProxy);
    // The first answer counts; the probe then goes.
    const auto answer = [this, probe](const QString& message) {
        if (probe_ != probe)
            return;
        probe_.clear();
        probe->deleteLater();
        Q_EMIT failed(message);
    };
    const QString unreachable =
        u"Cannot reach the proxy %1:%2: "_s.arg(proxy.hostName()).arg(proxy.port());
    connect(probe, &QTcpSocket::connected, this, [answer, otherwise] { answer(otherwise); });
    connect(probe, &QTcpSocket::errorOccurred, this,
            [answer, unreachable, probe] { answer(unreachable + probe->errorString()); });
    QTimer::singleShot(stallTimeout_, probe,
                       [answer, unreachable] { answer(unreachable + u"Connection timed out"_s); });
    probe->connectToHost(proxy.hostName(), proxy.port());
}
