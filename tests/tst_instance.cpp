// One program per working folder, with real lock files and local sockets in temporary folders.
#include "app/singleinstance.h"
#include "support/tempdir.h"

#include <QLockFile>
#include <QSignalSpy>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

class TestInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondStartInSameFolderActivatesFirst();
    void differentFoldersAreIndependent();
    void lockOfDeadProgramDoesNotBlock();
    void endingFreesTheFolder();
};

void TestInstance::secondStartInSameFolderActivatesFirst() {
    TempDir temp;
    SingleInstance first(temp.dir());
    QVERIFY(first.claim());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    SingleInstance second(temp.dir());
    QVERIFY(!second.claim());
    QVERIFY(second.activateRunning());
    QTRY_COMPARE(activations.size(), 1);
}

void TestInstance::differentFoldersAreIndependent() {
    TempDir one;
    TempDir two;
    SingleInstance first(one.dir());
    SingleInstance second(two.dir());
    QVERIFY(first.claim());
    QVERIFY(second.claim());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    QSignalSpy activationsOfTwo(&second, &SingleInstance::activationRequested);
    SingleInstance third(two.dir());
    QVERIFY(!third.claim());
    QVERIFY(third.activateRunning());
    // The request reached the holder of its own folder, and so not the other one.
    QTRY_COMPARE(activationsOfTwo.size(), 1);
    QCOMPARE(activations.size(), 0);
}

void TestInstance::lockOfDeadProgramDoesNotBlock() {
    TempDir temp;
    // A program that takes the folder and dies without cleaning up.
    const pid_t child = fork();
    if (child == 0) {
        QLockFile lock(temp.path(QString::fromUtf16(SingleInstance::LockFileName)));
        _exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(temp.exists(QString::fromUtf16(SingleInstance::LockFileName)));

    SingleInstance next(temp.dir());
    QVERIFY(next.claim());
}

void TestInstance::endingFreesTheFolder() {
    TempDir temp;
    {
        SingleInstance first(temp.dir());
        QVERIFY(first.claim());
    }
    SingleInstance next(temp.dir());
    QVERIFY(next.claim());
    QVERIFY(!SingleInstance(temp.dir()).claim());
}

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
