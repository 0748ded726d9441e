#include "desktop/singleinstance.h"

#include "base/loginusername.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

using namespace Qt::StringLiterals;

namespace {

// Socket paths are short, so the name stands for the folder instead of spelling it out; the user
// is part of it, since the socket lies in a directory every user shares.
QString serverNameFor(const QDir& folder) {
    const QByteArray key =
        QFile::encodeName(folder.canonicalPath()) + '\0' + LoginUserName().toUtf8();
    return u"tavik-"_s +
           QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

} // namespace

SingleInstance::SingleInstance(const QDir& folder, QObject* parent)
    : QObject(parent)
    , serverName_(serverNameFor(folder))
    , lock_(folder.filePath(QString::fromUtf16(LockFileName))) {
    // The lock is held for the whole run; only a dead holder makes it stale, never its age.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim() {
    if (!lock_.tryLock(0))
        return lock_.error() != QLockFile::LockFailedError;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a crashed run would refuse the name; the lock says it is ours now.
    QLocalServer::removeServer(serverName_);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection())
            serve(socket);
    });
    server_->listen(serverName_);
    return true;
}

void SingleInstance::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // One line, "show" and the token the later start was given, answered once it is whole; a
    // start that goes without saying anything still asks for the window.
    const auto answer = [this, socket] {
        if (!socket->canReadLine() && socket->state() == QLocalSocket::ConnectedState &&
            socket->bytesAvailable() < MaxRequestBytes)
            return;
        QObject::disconnect(socket, nullptr, this, nullptr);
        const QByteArray line = socket->readLine(MaxRequestBytes).trimmed();
        const QByteArray token = line.startsWith("show ") ? line.sliced(5).trimmed() : QByteArray();
        socket->write("ok\n");
        socket->disconnectFromServer();
        Q_EMIT activationRequested(token);
    };
    connect(socket, &QLocalSocket::readyRead, this, answer);
    connect(socket, &QLocalSocket::disconnected, this, answer);
    if (socket->canReadLine())
        answer();
}

bool SingleInstance::activateRunning(const QByteArray& token) {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(3000))
        return false;
    socket.write("show " + token.left(MaxRequestBytes - 8) + "\n");
    socket.waitForBytesWritten(1000);
    // Windows pipes may drop what the other end has not read yet when this end closes: the
    // running program's answer says it has.
    socket.waitForReadyRead(3000);
    socket.disconnectFromServer();
    return true;
}
