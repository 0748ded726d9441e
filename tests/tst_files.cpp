// The friends file and the chat-link file on a real temporary directory.
#include "desktop/chatlinkfile.h"
#include "base/tavikerror.h"
#include "base/textfile.h"
#include "roster/roster.h"
#include "roster/rosterfile.h"
#include "support/tempdir.h"

#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Turns a thrown TavikError into its message so that a test can compare it. An empty result means
// nothing was thrown; an exception of another type passes through and fails the test.
QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const TavikError& error) {
        return error.message();
    }
    return {};
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadRoster_data();
    void loadRoster();
    void createRosterWhenMissing();
    void saveRosterWritesEveryNameWithCrLf();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void unreadableRosterFileNamesFileAndReason();
    void oddFilesAreRefused_data();
    void oddFilesAreRefused();
    void appendingKeepsDuplicatesAndEmptyNames();

    void chatLink_data();
    void chatLink();
    void chatLinkWriteThenRead();
    void unsafeUserNameTouchesNoFile_data();
    void unsafeUserNameTouchesNoFile();
};

void TestFiles::loadRoster_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");

    // Nothing at all still counts as one line, and that line is an empty name.
    QTest::newRow("empty file is one friend with an empty name")
        << QByteArray() << QStringList{u""_s};
    QTest::newRow("final CR LF adds no friend")
        << QByteArray("anna\r\nbob\r\n") << QStringList{u"anna"_s, u"bob"_s};
    QTest::newRow("no final line end")
        << QByteArray("anna\r\nbob") << QStringList{u"anna"_s, u"bob"_s};
    // Blank lines are kept as friends with an empty name, so the positions of the later friends do
    // not shift.
    QTest::newRow("blank middle line")
        << QByteArray("anna\r\n\r\nbob\r\n") << QStringList{u"anna"_s, u""_s, u"bob"_s};
    QTest::newRow("LF only") << QByteArray("anna\nbob\n") << QStringList{u"anna"_s, u"bob"_s};
    QTest::newRow("spaces and case kept")
        << QByteArray(" Anna B \r\n") << QStringList{u" Anna B "_s};
    // A carriage return is part of the line end only directly before a line feed.
    QTest::newRow("lone CR stays in the name")
        << QByteArray("an\rna\r\n") << QStringList{u"an\rna"_s};
    QTest::newRow("UTF-8 BOM skipped")
        << QByteArray("\xEF\xBB\xBFj\xC3\xB6rg\r\n") << QStringList{u"jörg"_s};
    // The byte F6 followed by "r" is not valid UTF-8, so the line falls back to Latin-1.
    QTest::newRow("8-bit file read as Latin-1")
        << QByteArray("j\xF6rg\r\nanna\r\n") << QStringList{u"jörg"_s, u"anna"_s};
    // The choice is made line by line. The last line holds C3 A9, valid UTF-8 for é, and then a
    // lone E9, which is not. The whole line is therefore read as Latin-1, giving three letters.
    QTest::newRow("Latin-1 and UTF-8 lines each keep their letters")
        << QByteArray("j\xF6rg\r\nbj\xC3\xB6rn\r\n\xC3\xA9\xE9\n")
        << QStringList{u"jörg"_s, u"björn"_s, u"Ã©é"_s};
}

void TestFiles::loadRoster() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    TempDir temp;
    temp.write(u"friends.txt"_s, bytes);

    Roster roster;
    RosterFile::loadOrCreate(roster, temp.dir());

    QCOMPARE(roster.names(), names);
    // The file holds names only, so a loaded friend starts as Off.
    for (qsizetype i = 0; i < roster.count(); ++i)
        QCOMPARE(roster.state(i), Roster::Off);
    // Loading must leave the file byte for byte as it was, whatever its line ends or encoding.
    QCOMPARE(temp.read(u"friends.txt"_s), bytes);
}

void TestFiles::createRosterWhenMissing() {
    TempDir temp;
    Roster roster;
    RosterFile::loadOrCreate(roster, temp.dir());

    // The two default names go both into the roster and into the new file, so the next start reads
    // the same list.
    QCOMPARE(roster.names(), (QStringList{u"tavik"_s, u"morlo"_s}));
    QCOMPARE(roster.state(0), Roster::Off);
    QCOMPARE(roster.state(1), Roster::Off);
    QCOMPARE(temp.read(u"friends.txt"_s), QByteArray("tavik\r\nmorlo\r\n"));
    // Nothing else may stay in the directory, such as a half-written helper file.
    QCOMPARE(temp.entries(), QStringList{u"friends.txt"_s});
}

void TestFiles::saveRosterWritesEveryNameWithCrLf() {
    TempDir temp;
    // The old content is 28 bytes and the new one 21, so a save that merely wrote over the start
    // would leave a tail to be noticed.
    temp.write(u"friends.txt"_s, "old\r\nlonger list\r\nof names\r\n");
    Roster roster;
    for (const QString& name : {u"anna"_s, u""_s, u"jörg"_s, u"anna"_s})
        roster.append(name);

    RosterFile::save(roster, temp.dir());

    QCOMPARE(temp.read(u"friends.txt"_s), QByteArray("anna\r\n\r\nj\xC3\xB6rg\r\nanna\r\n"));
    QCOMPARE(temp.entries(), QStringList{u"friends.txt"_s});
    // Reading back shows that writing and reading agree: the empty name and the repeated one
    // survive, and the final line end adds no friend.
    Roster reread;
    RosterFile::loadOrCreate(reread, temp.dir());
    QCOMPARE(reread.names(), roster.names());
}

void TestFiles::failedSaveKeepsOldFile_data() {
    // The largest file size in bytes that the process may write during the save.
    QTest::addColumn<long>("room");
    QTest::addColumn<int>("names");
    // One name of 200 characters and its line end make 202 bytes, more than the 64 allowed.
    QTest::newRow("fails on the final flush") << 64L << 1;
    // The first write stops short without an error of its own; the reason must still show.
    QTest::newRow("fails half-way through a long roster") << 4096L << 100;
}

void TestFiles::failedSaveKeepsOldFile() {
    QFETCH(long, room);
    QFETCH(int, names);
    TempDir temp;
    const QByteArray old = "tavik\r\nmorlo\r\n";
    temp.write(u"friends.txt"_s, old);
    Roster roster;
    for (int i = 0; i < names; ++i)
        roster.append(QString(200, u'x'));

    if (!FileSizeLimit::Supported)
        QSKIP("a write cannot be made to fail half-way here: no per-process file size limit");
    QString message;
    {
        // Lives in its own block, so the limit is lifted again before the checks below read files
        // or print.
        FileSizeLimit limit(room);
        message = errorOf([&] { RosterFile::save(roster, temp.dir()); });
    }

    QVERIFY2(message.startsWith(u"Cannot write friends.txt: "_s), qPrintable(message));
    QVERIFY2(message.size() > u"Cannot write friends.txt: "_s.size(), "the reason is missing");
    // Guards against a reason looked up too late or from the wrong place, when the system's error
    // is no longer known.
    QVERIFY2(!message.contains(u"Unknown error"_s), qPrintable(message));
    // The old list must survive a failed save in full, and the next check shows that no partial
    // file stays beside it.
    QCOMPARE(temp.read(u"friends.txt"_s), old);
    QCOMPARE(temp.entries(), QStringList{u"friends.txt"_s});
}

void TestFiles::unreadableRosterFileNamesFileAndReason() {
    TempDir temp;
    // A directory in the file's place cannot be opened as a file even by a user whom permissions
    // do not stop.
    QVERIFY(temp.dir().mkdir(u"friends.txt"_s));
    Roster roster;
    const QString message = errorOf([&] { RosterFile::loadOrCreate(roster, temp.dir()); });
    // Just the beginning is compared, since the system's wording of the reason differs.
    QVERIFY2(message.startsWith(u"Cannot open friends.txt: "_s), qPrintable(message));
    QCOMPARE(roster.count(), 0);
}

void TestFiles::oddFilesAreRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("FIFO") << u"fifo"_s << u"Cannot open %1: it is not a regular file"_s;
    QTest::newRow("symlink to an endless device")
        << u"zero"_s << u"Cannot open %1: it is not a regular file"_s;
    QTest::newRow("larger than the cap")
        << u"huge"_s << u"Cannot read %1: it is larger than 64 MiB"_s;
}

// Neither a hang nor a flood: each odd file gives a clear error and leaves the file alone.
void TestFiles::oddFilesAreRefused() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // The friends file and the chat-link file must refuse the same things in the same words; %1
    // takes the file's name.
    for (const QString& name : {u"friends.txt"_s, u"anna.url"_s}) {
        TempDir temp;
        if (kind == u"fifo"_s) {
#ifdef Q_OS_WIN
            QSKIP("FIFOs are Unix files");
#else
            // Opening a FIFO for reading waits for a writer, and none comes, so the kind of file
            // has to be checked first.
            QCOMPARE(mkfifo(QFile::encodeName(temp.path(name)).constData(), 0600), 0);
#endif
        } else if (kind == u"zero"_s) {
#ifdef Q_OS_WIN
            QSKIP("devices are Unix files");
#endif
            // The check must look at what the link leads to. The device never ends and reports no
            // useful size, so a size limit checked beforehand would not stop it.
            QVERIFY(QFile::link(u"/dev/zero"_s, temp.path(name)));
        } else {
            QFile huge(temp.path(name));
            QVERIFY(huge.open(QIODevice::WriteOnly));
            // One byte over the limit, set by resizing so that no 64 MiB have to be written.
            QVERIFY(huge.resize(TextFile::MaxFileBytes + 1));
        }

        Roster roster;
        // A value that no file here contains, to show that a refused read leaves the caller's link
        // alone.
        QString link = u"unchanged"_s;
        const QString error =
            name == u"friends.txt"_s
                ? errorOf([&] { RosterFile::loadOrCreate(roster, temp.dir()); })
                : errorOf([&] { ChatLinkFile::read(temp.dir(), u"anna"_s, link); });
        QCOMPARE(error, message.arg(name));
        QCOMPARE(roster.count(), 0);
        QCOMPARE(link, u"unchanged"_s);
        QCOMPARE(temp.entries(), QStringList{name});
    }
}

void TestFiles::appendingKeepsDuplicatesAndEmptyNames() {
    Roster roster;
    roster.append(u"anna"_s);
    // Set before the second anna arrives: state belongs to a position and not to a name, so the
    // newcomer must start as Off.
    roster.setState(0, Roster::On);
    roster.append(u"anna"_s);
    roster.append(u""_s);
    QCOMPARE(roster.names(), (QStringList{u"anna"_s, u"anna"_s, u""_s}));
    QCOMPARE(roster.state(0), Roster::On);
    QCOMPARE(roster.state(1), Roster::Off);
    QCOMPARE(roster.state(2), Roster::Off);
}

void TestFiles::chatLink_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("bytes");
    // What read() must return: true when there was a file, even an empty one.
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("link");

    // A missing file is no error. read() returns false and the caller's default stays in place.
    QTest::newRow("no file keeps the link")
        << false << QByteArray() << false << u"http://default/chat"_s;
    QTest::newRow("empty first line gives an empty link")
        << true << QByteArray("\r\nhttp://x\r\n") << true << u""_s;
    // Unlike a missing file, an empty one counts as a link that was set to nothing.
    QTest::newRow("empty file gives an empty link") << true << QByteArray() << true << u""_s;
    QTest::newRow("only the first line counts")
        << true << QByteArray("http://a/chat\r\nhttp://b\r\n") << true << u"http://a/chat"_s;
    QTest::newRow("lone LF and no final line end")
        << true << QByteArray("http://a\nx") << true << u"http://a"_s;
}

void TestFiles::chatLink() {
    QFETCH(bool, present);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, read);
    QFETCH(QString, link);
    TempDir temp;
    if (present)
        temp.write(u"anna.url"_s, bytes);

    QString current = u"http://default/chat"_s;
    QCOMPARE(ChatLinkFile::read(temp.dir(), u"anna"_s, current), read);
    QCOMPARE(current, link);
}

void TestFiles::chatLinkWriteThenRead() {
    TempDir temp;
    ChatLinkFile::write(temp.dir(), u"anna"_s, u"http://chat.example/room?x=1"_s);
    QCOMPARE(temp.read(u"anna.url"_s), QByteArray("http://chat.example/room?x=1\r\n"));

    // An empty user name is allowed and gives a file called ".url"; an empty link is written as a
    // bare line end.
    ChatLinkFile::write(temp.dir(), u""_s, u""_s);
    QCOMPARE(temp.read(u".url"_s), QByteArray("\r\n"));

    QString link = u"unchanged"_s;
    QVERIFY(ChatLinkFile::read(temp.dir(), u"anna"_s, link));
    QCOMPARE(link, u"http://chat.example/room?x=1"_s);
    // The link still holds anna's address here, so the empty result shows that it was overwritten.
    QVERIFY(ChatLinkFile::read(temp.dir(), u""_s, link));
    QCOMPARE(link, u""_s);
}

void TestFiles::unsafeUserNameTouchesNoFile_data() {
    QTest::addColumn<QString>("userName");
    QTest::newRow("parent directory") << u"../anna"_s;
    QTest::newRow("absolute path") << u"/tmp/anna"_s;
    QTest::newRow("subdirectory") << u"sub/anna"_s;
    // Refused on Unix as well, where a backslash could be part of a file name, so the same names
    // are accepted everywhere.
    QTest::newRow("backslash") << u"..\\anna"_s;
    QTest::newRow("line break") << u"an\nna"_s;
    // With ".url" added this makes 304 characters, beyond the 255 that common file systems allow
    // for one name.
    QTest::newRow("too long for a file name") << QString(300, u'a');
}

void TestFiles::unsafeUserNameTouchesNoFile() {
    QFETCH(QString, userName);
    TempDir temp;
    // The directory must exist, or "sub/anna" would fail for lack of it and prove nothing about
    // the check of the name.
    QVERIFY(temp.dir().mkdir(u"sub"_s));

    const QString writeError =
        errorOf([&] { ChatLinkFile::write(temp.dir(), userName, u"http://x"_s); });
    QString link;
    const QString readError = errorOf([&] { ChatLinkFile::read(temp.dir(), userName, link); });

    QCOMPARE(writeError, u"Invalid user name for the chat-link file: "_s + userName);
    // Reading and writing refuse the name with the same message, so the check does not depend on
    // whether such a file exists.
    QCOMPARE(readError, writeError);
    QCOMPARE(temp.entries(), QStringList{u"sub"_s});
    // The listing above shows only the top level, so the places the names point to are checked
    // separately: inside the subdirectory here, beside the directory in the next line.
    QVERIFY(QDir(temp.path(u"sub"_s)).isEmpty());
    QVERIFY(!QFile::exists(temp.dir().absoluteFilePath(u"../anna.url"_s)));
}

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
