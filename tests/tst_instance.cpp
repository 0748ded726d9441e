// One program per working folder, with real lock files and local sockets in temporary folders.
#include "desktop/singleinstance.h"
#include "support/tempdir.h"

#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

namespace {

// The test program, started again as a program that takes the folder's lock and dies without
// letting go of it, or as a second start in a folder, with its activation token.
constexpr char TakeLockAndDie[] = "--take-lock-and-die";
constexpr char StartAgain[] = "--start-again";

// Runs a second start in the folder, in a process of its own as a real one is; its exit code
// says whether it was a second start that reached the first.
int startAgain(const QDir& folder, const QByteArray& token) {
    QProcess second;
    second.start(QCoreApplication::applicationFilePath(),
                 {QString::fromLatin1(StartAgain), folder.path(), QString::fromUtf8(token)});
    // The first start answers it from this process's event loop.
    if (!QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000))
        return -1;
    return second.exitCode();
}

} // namespace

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

    QCOMPARE(startAgain(temp.dir(), "token-1"), 0);
    QTRY_COMPARE(activations.size(), 1);
    // The token the desktop gave the second start reaches the first, which needs it to come to
    // the front.
    QCOMPARE(activations[0][0].toByteArray(), QByteArray("token-1"));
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
    QCOMPARE(startAgain(two.dir(), {}), 0);
    // The request reached the holder of its own folder, and so not the other one.
    QTRY_COMPARE(activationsOfTwo.size(), 1);
    QCOMPARE(activations.size(), 0);
}

void TestInstance::lockOfDeadProgramDoesNotBlock() {
    TempDir temp;
    // A program that takes the folder and dies without cleaning up.
    QProcess dying;
    dying.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(TakeLockAndDie),
                 temp.path(QString::fromUtf16(SingleInstance::LockFileName))});
    QVERIFY(dying.waitForFinished(30000));
    QCOMPARE(dying.exitCode(), 0);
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

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], TakeLockAndDie) == 0) {
        QLockFile lock(QString::fromLocal8Bit(argv[2]));
        // Ends at once, as a crash would, without the lock's destructor removing it.
        std::_Exit(lock.tryLock(0) ? 0 : 1);
    }
    if (argc == 4 && qstrcmp(argv[1], StartAgain) == 0) {
        SingleInstance instance(QDir(QString::fromLocal8Bit(argv[2])));
        return !instance.claim() && instance.activateRunning(argv[3]) ? 0 : 1;
    }
    TestInstance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_instance.moc"
