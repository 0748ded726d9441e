// A real SMTP server on 127.0.0.1 (aiosmtpd) run by a test, with the messages it accepted. Where
// the test cannot start it (a Windows test under Wine), smtp_sink.py's control server, named by
// TAVIK_TEST_SMTP_CONTROL, starts it.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

class SmtpSink {
public:
    // BrokenTls offers STARTTLS, agrees to it, then breaks the handshake; mail in clear is taken.
    enum class Mode { Accept, RejectRecipient, StartTls, RequireTls, BrokenTls, Stall };

    // Listens on a free port, or on the given one (to bring a relay back where it was).
    // delay: seconds each reply to EHLO, MAIL and RCPT comes late; dotDelay: seconds the reply
    // to the final "." comes late, after the message was stored.
    explicit SmtpSink(Mode mode = Mode::Accept, quint16 port = 0, double delay = 0,
                      double dotDelay = 0);
    ~SmtpSink();

    quint16 port() const { return port_; }
    bool isReady() const { return port_ != 0; }
    void stop();

    // The messages accepted so far, in order: helo, from, to, raw, subject, body, headers, and
    // whether the session was encrypted (tls).
    QList<QJsonObject> messages();
    // Connections a stalling relay has taken so far, as far as the event loop has seen them.
    int connections();
    // RCPT commands a RejectRecipient relay has refused so far.
    int recipientsRefused();

private:
    void startByControl(quint16 controlPort, const QByteArray& start);
    // A whole line from the control server, waiting for it up to timeoutMs; empty when none.
    QByteArray controlLine(int timeoutMs);
    void countConnections(const QByteArray& said);
    void readEvents();

    QTemporaryDir outdir_;
    QProcess process_;
    QTcpSocket control_;
    quint16 port_ = 0;
    int connections_ = 0;
    int refusals_ = 0;
};

// A port on 127.0.0.1 that refuses connections while this lives: it is bound, never listening,
// and not shared, so no other server can take it meanwhile.
class ClosedPort {
public:
    ClosedPort();
    quint16 port() const { return port_; }
    // Lets a server take the port.
    void release() { socket_.close(); }

private:
    QTcpSocket socket_;
    quint16 port_ = 0;
};
