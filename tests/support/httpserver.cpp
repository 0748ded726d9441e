/*
 * Gathers each connection's bytes until the blank line that ends a request head, records the path
 * and head, then answers from the table of canned answers, or with a 404 when the path has none.
 * Plain answers go out in one write; dripped ones are paced by a timer and endless ones by the
 * socket's own bytesWritten signal. It all runs on the event loop, so a client in the same thread
 * must not block it.
 */
#include "httpserver.h"

#include <QTcpSocket>
#include <QTest>
#include <QTimer>

HttpServer::HttpServer() {
    QVERIFY(server_.listen(QHostAddress::LocalHost));
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl HttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void HttpServer::setPresence(const QString& path, const QByteArray& line) {
    HttpAnswer answer;
    answer.body = chatPage(line);
    answer.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    setAnswer(path, answer);
}

void HttpServer::serve(QTcpSocket* socket) {
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    // A head may arrive in several reads, so the part so far is kept on the socket itself and goes
    // away with it.
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n"))
        return;
    socket->setProperty("request", QByteArray());
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    // "GET /a HTTP/1.1" gives "/a"; value() gives an empty path for a line without a second word,
    // where operator[] would be out of range.
    const QByteArray path = words.value(1);
    requests_.append(path);
    heads_.append(request.left(request.indexOf("\r\n\r\n")));

    const auto found = answers_.constFind(QString::fromLatin1(path));
    HttpAnswer answer;
    if (found == answers_.constEnd()) {
        answer.status = 404;
        answer.reason = "Not Found";
        answer.body = "no such page";
    } else {
        answer = *found;
    }
    // Checked after the request is recorded, so a test can still see that a stalled request came.
    if (answer.stall)
        return;

    QByteArray response =
        "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + answer.reason + "\r\n";
    for (const auto& [name, value] : std::as_const(answer.headers))
        response += name + ": " + value + "\r\n";
    if (answer.endless) {
        socket->write(response + "Transfer-Encoding: chunked\r\n\r\n");
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pour(socket); });
        pour(socket);
        return;
    }
    response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    if (answer.dripMs > 0) {
        socket->write(response + "Connection: close\r\n\r\n");
        drip(socket, answer.body, answer.dripMs);
        return;
    }
    response += "Connection: close\r\n\r\n";
    response += answer.body;
    socket->write(response);
    // Qt closes the connection only after the queued bytes are written, so the answer is not cut
    // short.
    socket->disconnectFromHost();
}

void HttpServer::drip(QTcpSocket* socket, const QByteArray& body, int intervalMs) {
    // The timer is the socket's child: if the client leaves early, deleting the socket ends the
    // drip too.
    auto* timer = new QTimer(socket);
    // The position lives in the lambda. A body of 3 bytes at 100 ms is sent at 100, 200 and 300
    // ms, and the connection is closed at 400.
    connect(timer, &QTimer::timeout, socket, [socket, body, timer, at = qsizetype(0)]() mutable {
        if (at >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(body.mid(at++, 1));
    });
    timer->start(intervalMs);
}

// A chunk is "10000" (65536 in hex), CRLF, the data and CRLF: 65545 bytes. Filling stops once
// 262180 bytes are queued, and each bytesWritten signal calls this again to top it up.
void HttpServer::pour(QTcpSocket* socket) {
    // Keeps a little queued, so the body goes as fast as the client reads and no faster.
    static const QByteArray chunk =
        QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, 'x') + "\r\n";
    while (socket->state() == QAbstractSocket::ConnectedState &&
           socket->bytesToWrite() < 4 * chunk.size())
        socket->write(chunk);
}

QByteArray chatPage(const QByteArray& presenceLine) {
    return "<html><head><title>Chat</title></head><body>\n"
           "<table><tr><td><font face=\"Verdana\" size=\"1\">" +
           presenceLine +
           "</font></td></tr></table>\n"
           "<p>Welcome to the chat. Be nice.</p></body></html>\n";
}
