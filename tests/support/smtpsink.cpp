#include "smtpsink.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

SmtpSink::SmtpSink(Mode mode, quint16 port, double delay, double dotDelay) {
    const char* modeName = mode == Mode::Accept            ? "accept"
                           : mode == Mode::RejectRecipient ? "reject-rcpt"
                                                           : "stall";
    // Debian's interpreter, which has python3-aiosmtpd, whatever python3 comes first on PATH.
    process_.setProgram(QStringLiteral("/usr/bin/python3"));
    process_.setArguments({QStringLiteral(TAVIK_SMTP_SINK_SCRIPT), QStringLiteral("--outdir"),
                           outdir_.path(), QStringLiteral("--mode"), QString::fromLatin1(modeName),
                           QStringLiteral("--port"), QString::number(port),
                           QStringLiteral("--delay"), QString::number(delay),
                           QStringLiteral("--dot-delay"), QString::number(dotDelay)});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    if (!process_.waitForStarted(10000))
        return;
    QByteArray said;
    while (!said.contains('\n') && process_.waitForReadyRead(15000))
        said += process_.readAllStandardOutput();
    if (said.startsWith("READY "))
        port_ = static_cast<quint16>(said.mid(6).trimmed().toUInt());
}

SmtpSink::~SmtpSink() {
    stop();
}

void SmtpSink::stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(5000);
}

int SmtpSink::connections() {
    const QByteArray said = process_.readAllStandardOutput();
    connections_ += int(said.count("CONNECTED\n"));
    return connections_;
}

QList<QJsonObject> SmtpSink::messages() const {
    QList<QJsonObject> result;
    const QDir dir(outdir_.path());
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            result.append(QJsonDocument::fromJson(file.readAll()).object());
    }
    return result;
}

ClosedPort::ClosedPort() {
    if (socket_.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress))
        port_ = socket_.localPort();
}
