// The floor for a poll: plain QNetworkAccessManager GETs of one page, each read whole, one per
// "get" line on stdin ("done BYTES" when it finished), until "quit" or the end of input.
//     plain_get URL
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: plain_get URL\n");
        return 2;
    }
    const QUrl url(QString::fromLocal8Bit(argv[1]));
    QNetworkAccessManager manager;
    // As the perf harness's netget: no proxy lookup, nothing but the fetch.
    manager.setProxy(QNetworkProxy::NoProxy);

    const auto getOne = [&] {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        QNetworkReply* reply = manager.get(request);
        QObject::connect(reply, &QNetworkReply::finished, &app, [reply] {
            reply->deleteLater();
            const QByteArray body = reply->readAll();
            std::printf("done %lld\n", static_cast<long long>(body.size()));
            std::fflush(stdout);
        });
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype eol;
        while ((eol = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(eol).trimmed();
            pending.remove(0, eol + 1);
            if (line == "get")
                getOne();
            else if (line == "quit")
                QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}
