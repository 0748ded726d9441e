/*
 * Gets a mail server running in one of two ways, as a child process or through a control
 * connection, and learns its port from a "READY" line. After that the open control connection
 * decides where events and messages are read from: the socket, or the child's output and the JSON
 * files in its folder. The counters are brought up to date only when a caller asks, by parsing the
 * event lines that have come in.
 */
#include "smtpsink.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

SmtpSink::SmtpSink(Mode mode, quint16 port, double delay, double dotDelay) {
    // The last branch takes whatever is left, so a new mode without a branch of its own would run
    // as "stall".
    const char* modeName = mode == Mode::Accept            ? "accept"
                           : mode == Mode::RejectRecipient ? "reject-rcpt"
                           : mode == Mode::StartTls        ? "starttls"
                           : mode == Mode::RequireTls      ? "require-tls"
                           : mode == Mode::BrokenTls       ? "broken-tls"
                                                           : "stall";
    // With a control port set, no child process is started, and stop() and the readers work on the
    // socket instead.
    if (const QByteArray control = qgetenv("TAVIK_TEST_SMTP_CONTROL"); !control.isEmpty()) {
        startByControl(quint16(control.toUInt()),
                       "START " + QByteArray(modeName) + ' ' + QByteArray::number(port) + ' ' +
                           QByteArray::number(delay) + ' ' + QByteArray::number(dotDelay) + '\n');
        return;
    }
    // Debian's interpreter, which has python3-aiosmtpd, whatever python3 comes first on PATH.
    process_.setProgram(QStringLiteral("/usr/bin/python3"));
    process_.setArguments({QStringLiteral(TAVIK_SMTP_SINK_SCRIPT), QStringLiteral("--outdir"),
                           outdir_.path(), QStringLiteral("--mode"), QString::fromLatin1(modeName),
                           QStringLiteral("--port"), QString::number(port),
                           QStringLiteral("--delay"), QString::number(delay),
                           QStringLiteral("--dot-delay"), QString::number(dotDelay)});
    // Only standard output is parsed; the script's errors go straight to the test's own error
    // output.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    if (!process_.waitForStarted(10000))
        return;
    QByteArray said;
    // The line may come in pieces, so reading goes on to the newline. "READY 2525" gives port
    // 2525; on a timeout or any other text port_ stays 0 and isReady() is false.
    while (!said.contains('\n') && process_.waitForReadyRead(15000))
        said += process_.readAllStandardOutput();
    if (said.startsWith("READY "))
        port_ = static_cast<quint16>(said.mid(6).trimmed().toUInt());
}

SmtpSink::~SmtpSink() {
    stop();
}

void SmtpSink::startByControl(quint16 controlPort, const QByteArray& start) {
    control_.connectToHost(QHostAddress::LocalHost, controlPort);
    if (!control_.waitForConnected(10000))
        return;
    control_.write(start);
    const QByteArray said = controlLine(15000);
    if (said.startsWith("READY "))
        port_ = static_cast<quint16>(said.mid(6).trimmed().toUInt());
}

QByteArray SmtpSink::controlLine(int timeoutMs) {
    while (!control_.canReadLine())
        if (!control_.waitForReadyRead(timeoutMs))
            return {};
    return control_.readLine();
}

// May be called more than once: the destructor calls it again after a test has, and then finds
// nothing left to stop.
void SmtpSink::stop() {
    if (control_.state() != QAbstractSocket::UnconnectedState) {
        // The control server stops the sink when its connection ends.
        control_.disconnectFromHost();
        // The disconnect may already be complete here, and there is nothing to wait for on an
        // unconnected socket.
        if (control_.state() != QAbstractSocket::UnconnectedState)
            control_.waitForDisconnected(5000);
        return;
    }
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(5000);
}

void SmtpSink::countConnections(const QByteArray& said) {
    connections_ += int(said.count("CONNECTED\n"));
    refusals_ += int(said.count("REFUSED\n"));
}

// Takes only what has already arrived and does not wait, so a count can lag behind the server.
void SmtpSink::readEvents() {
    if (control_.state() == QAbstractSocket::ConnectedState) {
        while (control_.canReadLine())
            countConnections(control_.readLine());
    } else {
        countConnections(process_.readAllStandardOutput());
    }
}

int SmtpSink::connections() {
    readEvents();
    return connections_;
}

int SmtpSink::recipientsRefused() {
    readEvents();
    return refusals_;
}

// Over the control connection the reply is a line "MESSAGES <length>" followed by a JSON array of
// that many bytes.
QList<QJsonObject> SmtpSink::messages() {
    QList<QJsonObject> result;
    if (control_.state() == QAbstractSocket::ConnectedState) {
        control_.write("MESSAGES\n");
        QByteArray line;
        // Event lines may come ahead of the reply; they are counted here, as they would otherwise
        // be lost to connections() and recipientsRefused().
        while (!(line = controlLine(15000)).isEmpty() && !line.startsWith("MESSAGES "))
            countConnections(line);
        // "MESSAGES 42" gives 42. After a timeout the line is empty, the length is 0 and the
        // result is an empty list.
        const qsizetype length = line.mid(9).trimmed().toLongLong();
        // The array must be complete before it is parsed, since a truncated one is not valid JSON
        // and would give no messages.
        while (control_.bytesAvailable() < length && control_.waitForReadyRead(15000)) {
        }
        for (const QJsonValue& message : QJsonDocument::fromJson(control_.read(length)).array())
            result.append(message.toObject());
        return result;
    }
    const QDir dir(outdir_.path());
    // Sorted by name, so the messages come in the order of their file names.
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            result.append(QJsonDocument::fromJson(file.readAll()).object());
    }
    return result;
}

ClosedPort::ClosedPort() {
    // Port 0 lets the system choose a free one, which localPort() then reports; if the bind fails,
    // port_ stays 0.
    if (socket_.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress))
        port_ = socket_.localPort();
}
