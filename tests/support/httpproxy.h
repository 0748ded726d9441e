// A small HTTP proxy on 127.0.0.1 for tests: plain requests in absolute form are passed on, and
// CONNECT opens a tunnel (for https); a site it cannot reach gets "502 Bad Gateway". It records
// what went through it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

class QTcpSocket;

class HttpProxy : public QObject {
    Q_OBJECT
public:
    HttpProxy();

    quint16 port() const { return server_.serverPort(); }
    // The request lines that came through, in order ("GET http://…", "CONNECT host:port …").
    const QList<QByteArray>& passed() const { return passed_; }

private:
    void handle(QTcpSocket* client);

    QTcpServer server_;
    QList<QByteArray> passed_;
};
