/*
 * A small HTTP proxy on the local host that records the request line of each connection it
 * handles. A client's bytes wait in its socket until the request head is complete; handle() then
 * opens one upstream socket, either as a blind tunnel for CONNECT or with the request line
 * rewritten for the site. From there join() copies bytes both ways until one side closes.
 */
#include "httpproxy.h"

#include <QTcpSocket>
#include <QTest>
#include <QUrl>

namespace {

// Passes what each side sends on to the other until either goes.
void join(QTcpSocket* client, QTcpSocket* upstream) {
    QObject::connect(client, &QTcpSocket::readyRead, upstream,
                     [client, upstream] { upstream->write(client->readAll()); });
    QObject::connect(upstream, &QTcpSocket::readyRead, client,
                     [client, upstream] { client->write(upstream->readAll()); });
    QObject::connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
    // disconnectFromHost() sends what is still buffered before closing, so the end of an answer is
    // not cut off.
    QObject::connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
}

} // namespace

HttpProxy::HttpProxy() {
    // No port is given, so the system picks a free one. A failed listen fails the test and returns
    // before the connect below.
    QVERIFY(server_.listen(QHostAddress::LocalHost));
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* client = server_.nextPendingConnection()) {
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QTcpSocket::readyRead, this, [this, client] { handle(client); });
        }
    });
}

void HttpProxy::handle(QTcpSocket* client) {
    // Peeking leaves the bytes in place: a head that arrives in pieces is looked at again, from
    // its start, at the next readyRead.
    const QByteArray head = client->peek(client->bytesAvailable());
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // From here on the connection is a tunnel or a passed-on request.
    QObject::disconnect(client, &QTcpSocket::readyRead, this, nullptr);
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    passed_.append(requestLine);
    const QList<QByteArray> words = requestLine.split(' ');
    // As the client's child, the upstream socket is deleted along with it.
    auto* upstream = new QTcpSocket(client);
    // A site that cannot be reached is answered as proxies answer it.
    connect(upstream, &QTcpSocket::errorOccurred, client, [client, upstream] {
        // Once connected, an error such as the site closing must not put a 502 after the site's
        // own bytes.
        if (upstream->state() == QAbstractSocket::ConnectedState)
            return;
        client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
    });
    if (words.value(0) == "CONNECT") {
        // The head was meant for the proxy, so it is dropped with its 4-byte blank line end and
        // never enters the tunnel.
        client->read(end + 4);
        const QList<QByteArray> target = words.value(1).split(':');
        connect(upstream, &QTcpSocket::connected, client,
                [client] { client->write("HTTP/1.1 200 Connection established\r\n\r\n"); });
        join(client, upstream);
        upstream->connectToHost(QString::fromLatin1(target.value(0)), target.value(1).toUShort());
        return;
    }
    // "GET http://host:port/path HTTP/1.1" goes on as "GET /path HTTP/1.1".
    const QUrl url(QString::fromLatin1(words.value(1)));
    // Takes the head and whatever body has come with it; the rest of the body goes through join().
    QByteArray request = client->readAll();
    const QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    request.replace(0, requestLine.size(),
                    QByteArray(words.value(0) + ' ' + target + ' ' + words.value(2)));
    connect(upstream, &QTcpSocket::connected, upstream,
            [upstream, request] { upstream->write(request); });
    join(client, upstream);
    upstream->connectToHost(url.host(), quint16(url.port(80)));
}
