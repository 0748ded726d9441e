// One program per working folder: the first start holds a lock there and listens; a later
// start asks it to come to the front instead of running beside it.
#pragma once

#include <QDir>
#include <QLockFile>
#include <QObject>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr char16_t LockFileName[] = u".tavik.lock";

    explicit SingleInstance(const QDir& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when no other program holds the folder; this one then holds it and listens for later
    // starts. A lock left behind by a program that died does not count. A folder where no lock
    // can be made (read-only, say) is not guarded.
    bool claim();

    // Asks the program that holds the folder to come to the front, handing it the token with
    // which the desktop lets it take the focus (empty where there is none); true when it was
    // reached.
    bool activateRunning(const QByteArray& token = {});

Q_SIGNALS:
    void activationRequested(const QByteArray& token);

private:
    static constexpr qint64 MaxRequestBytes = 4096;
    void serve(QLocalSocket* socket);

    QString serverName_;
    QLockFile lock_;
    QLocalServer* server_ = nullptr;
};
