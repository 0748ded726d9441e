// Arrival notices: the message itself, and sending it through a real SMTP server on 127.0.0.1.
#include "notify/mailmessage.h"
#include "notify/smtpmailer.h"
#include "presence/presencematch.h"
#include "support/httpserver.h"
#include "support/smtpsink.h"
#include "support/tavikfixture.h"
#include "support/tempdir.h"
#include "ui/friend/tframe2.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The same path goes into the address the core polls and into setPresence, so the line a test sets
// is what the next poll reads.
const QString Page = u"/chat/index.html"_s;
// The expected body and the year in the Date header are taken from this moment, but MailSession
// passes no time on, so the clock the fixture supplies has to show the same one. The literal
// "21:04:17 09.12.2003" in later tests is this moment written out.
const QDateTime Now(QDate(2003, 12, 9), QTime(21, 4, 17));

MailSettings testMailSettings(quint16 port) {
    MailSettings settings;
    settings.relayHost = u"127.0.0.1"_s;
    settings.relayPort = port;
    settings.senderPrefix = u"notice-"_s;
    settings.domain = u"example.org"_s;
    settings.recipient = u"arrivals@example.org"_s;
    return settings;
}

// The owner's window polling the test page, mailing through a real relay at relayPort.
struct MailSession {
    // Everything the core works with is in place before it is built: the friends file is on disk,
    // and the mailer has its time limits. A test picks the limits to suit its relay, short where
    // the mail is to fail and long where it must still be waiting.
    MailSession(const QByteArray& friends, quint16 relayPort,
                const SmtpTimeouts& timeouts = SmtpTimeouts::all(std::chrono::seconds(10)),
                const QString& login = u"Tavik"_s,
                const std::function<void(TavikServices&)>& adjust = {}) {
        temp.write(u"friends.txt"_s, friends);
        TavikServices services = testServices(observed, temp.dir(), server.url(Page), login);
        services.mail = testMailSettings(relayPort);
        // Kept in a pointer of its own type until the limits are set; after the move below, the
        // local pointer is empty.
        auto mailer = std::make_unique<SmtpMailer>(services.mail.relayHost, relayPort);
        mailer->setTimeouts(timeouts);
        services.mailer = std::move(mailer);
        // Runs last, so it can replace anything set above, the mailer included, and still comes
        // before the services are moved into the core.
        if (adjust)
            adjust(services);
        tavik = std::make_unique<TavikCore>(std::move(services));
        window = tavik->window();
    }

    // Polls, and waits until the mails the poll set off have gone or failed.
    bool poll(const QByteArray& presenceLine) {
        // True means that the poll and its mails came to an end, not that a mail was delivered: a
        // refused or timed-out mail also ends, and shows in the status. The status alone is not
        // enough to wait for, because it can read OK while a mail is still under way. The waits
        // run in order, and the first to time out makes the result false.
        server.setPresence(Page, presenceLine);
        return pollAndWait(*tavik, server) &&
               QTest::qWaitFor([&] { return window->Label5->text() != u"Status: "_s; }, 30000) &&
               QTest::qWaitFor([&] { return !tavik->dispatcher()->mailUnderWay(); }, 30000);
    }
    // The label may hold a shortened text, so tests of long messages also look at its tooltip or
    // its accessible name.
    QString status() const { return window->Label5->text(); }

    // Members are destroyed in reverse order, so the core goes before the server, the folder and
    // the observations it was built with. Keep tavik declared after them.
    Observed observed;
    TempDir temp;
    HttpServer server;
    std::unique_ptr<TavikCore> tavik;
    // Not owned: it comes from the core and must not be used once tavik is reset.
    TTavik* window = nullptr;
};

// Sends one message and waits for how it went.
Mailer::Result sendAndWait(Mailer& mailer, const MailMessage& message) {
    // Filled by the callback while qWaitFor runs the event loop. If no answer comes within 60
    // seconds, the caller gets a Temporary result with a reason of its own, so a comparison with
    // Sent fails instead of the test hanging.
    std::optional<Mailer::Result> result;
    mailer.send(message, [&result](const Mailer::Result& r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 60000))
        return {Mailer::Outcome::Temporary, u"no answer from the mailer"_s};
    return *result;
}

// Keeps the order of the messages and any duplicates, so one comparison checks how many mails
// came, which ones and in what order.
QStringList subjects(const QList<QJsonObject>& messages) {
    QStringList result;
    for (const QJsonObject& message : messages)
        result.append(message[u"subject"_s].toString());
    return result;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table for
// the slot of the same name, which then runs once for each row.
class TestMail : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void parseRelaySettings_data();
    void parseRelaySettings();
    void headerTextIsSafe_data();
    void headerTextIsSafe();

    void oneArrivalSendsOneExactMessage();
    void twoArrivalsSendTwoMessagesInRosterOrder();
    void otherUsersSendNothing_data();
    void otherUsersSendNothing();
    void relayDownIsRetriedWhileTheFriendShowsOn_data();
    void relayDownIsRetriedWhileTheFriendShowsOn();
    void permanentRefusalIsAskedOnce();
    void mailIsEncryptedWhereTheRelayOffersIt_data();
    void mailIsEncryptedWhereTheRelayOffersIt();
    void unusualNamesGiveWellFormedMessages_data();
    void unusualNamesGiveWellFormedMessages();
    void slowRelayGetsExactlyOneNotice_data();
    void slowRelayGetsExactlyOneNotice();
    void finalReplyWaitIsBounded();
    void slowRelayHoldsBackNoAnnouncement();
    void closingDoesNotWaitForTheMail();
};

// When this slot fails, Qt Test skips the rest, so a machine without the mail server gives one
// clear failure instead of many timeouts.
void TestMail::initTestCase() {
    SmtpSink probe;
    QVERIFY2(probe.isReady(), "the SMTP test server (python3-aiosmtpd) did not start");
}

void TestMail::parseRelaySettings_data() {
    QTest::addColumn<QString>("relay");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("host only") << u"mail.example.org"_s << u"mail.example.org"_s << 25;
    QTest::newRow("host and port") << u"127.0.0.1:2525"_s << u"127.0.0.1"_s << 2525;
    // A port that is not a number is not cut off: the whole text "mail:x" stays the host, and the
    // port is 25 as if none had been given.
    QTest::newRow("bad port ignored") << u"mail:x"_s << u"mail:x"_s << 25;
}

void TestMail::parseRelaySettings() {
    QFETCH(QString, relay);
    QFETCH(QString, host);
    QFETCH(int, port);
    MailSettings settings;
    parseRelay(relay, settings);
    QCOMPARE(settings.relayHost, host);
    QCOMPARE(settings.relayPort, port);
}

void TestMail::headerTextIsSafe_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("plain") << u"anna in chat now!"_s << QByteArray("anna in chat now!");
    // Each control character gives one space, and runs are not merged: CR and LF together leave
    // two spaces. With no line break left, "Bcc:" stays inside the header's text and cannot start
    // a header.
    QTest::newRow("line breaks become spaces") << u"a\r\nBcc: x@y"_s << QByteArray("a  Bcc: x@y");
    // The space that replaces the last character is kept, so the result is not trimmed.
    QTest::newRow("other controls become spaces") << u"a\tb\x01"_s << QByteArray("a b ");
    QTest::newRow("non-ASCII as an encoded-word")
        << u"jörg"_s << QByteArray("=?UTF-8?B?asO2cmc=?=");
}

// The folding check below does not depend on the row and is repeated with each one.
void TestMail::headerTextIsSafe() {
    QFETCH(QString, text);
    QFETCH(QByteArray, header);
    QCOMPARE(headerText(text), header);

    // One hundred two-byte letters are 200 bytes, or 268 characters of base64. An encoded-word may
    // have 75 characters, 12 of them its frame, which leaves room for 60 of base64, or 45 bytes.
    // The text therefore needs at least five words, each on a line of its own. Trimming removes
    // the folding space and any CR before the length is measured.
    const QByteArray folded = headerText(QString(100, u'ö'));
    for (const QByteArray& line : folded.split('\n')) {
        QVERIFY(line.trimmed().size() <= 75);
        QVERIFY(line.trimmed().startsWith("=?UTF-8?B?"));
    }
}

// Only anna is both in the friends file and on the page: chris is no friend and bob is not online,
// so exactly one mail is due.
void TestMail::oneArrivalSendsOneExactMessage() {
    SmtpSink sink;
    MailSession s("anna\r\nbob\r\n", sink.port());
    QVERIFY(s.poll("Online now: 2 | anna | chris"));
    QCOMPARE(s.status(), u"Status: OK"_s);

    const QList<QJsonObject> messages = sink.messages();
    QCOMPARE(messages.size(), 1);
    const QJsonObject& mail = messages.first();
    QCOMPARE(mail[u"helo"_s].toString(), u"tavik"_s);
    QCOMPARE(mail[u"from"_s].toString(), u"notice-Tavik@example.org"_s);
    QCOMPARE(mail[u"to"_s].toArray(), QJsonArray{u"arrivals@example.org"_s});
    QCOMPARE(mail[u"subject"_s].toString(), u"anna in chat now!"_s);
    QCOMPARE(mail[u"body"_s].toString(), u"anna   "_s + Presence::timeStamp(Now) + u"\r\n"_s);
    QCOMPARE(mail[u"defects"_s].toArray(), QJsonArray{});

    // The list keeps order and repeats, which the hash would lose: a header sent twice would
    // overwrite its first value there, but makes the list differ from the expected one.
    QStringList names;
    QHash<QString, QString> headers;
    for (const QJsonValue& header : mail[u"headers"_s].toArray()) {
        names.append(header[0].toString());
        headers.insert(header[0].toString(), header[1].toString());
    }
    QCOMPARE(names,
             (QStringList{u"Date"_s, u"From"_s, u"To"_s, u"Subject"_s, u"Message-ID"_s,
                          u"MIME-Version"_s, u"Content-Type"_s, u"Content-Transfer-Encoding"_s}));
    QCOMPARE(headers[u"From"_s], u"notice-Tavik@example.org"_s);
    QCOMPARE(headers[u"To"_s], u"arrivals@example.org"_s);
    QCOMPARE(headers[u"MIME-Version"_s], u"1.0"_s);
    // Searched for in the raw text with the line breaks on both sides, so the header has to stand
    // as one whole, unfolded line.
    QVERIFY(mail[u"raw"_s].toString().contains(
        u"\r\nContent-Type: text/plain; charset=us-ascii\r\n"_s));
    QCOMPARE(headers[u"Content-Transfer-Encoding"_s], u"7bit"_s);
    // The part before the domain is random, so only the ending can be compared.
    QVERIFY(headers[u"Message-ID"_s].endsWith(u"@example.org>"_s));
    QVERIFY(headers[u"Date"_s].contains(u"2003"_s));
}

// The page names anna first, but the friends file has bob first, and the mails follow the file.
// Two arrivals in one poll share a single chime. The sink keeps what it received, so the second
// comparison also shows that bob and anna were not mailed again when carl came.
void TestMail::twoArrivalsSendTwoMessagesInRosterOrder() {
    SmtpSink sink;
    MailSession s("bob\r\nanna\r\ncarl\r\n", sink.port());
    QVERIFY(s.poll("Online now: 2 | anna | bob"));
    QCOMPARE(subjects(sink.messages()),
             (QStringList{u"bob in chat now!"_s, u"anna in chat now!"_s}));
    QCOMPARE(s.observed.chimes, 1);
    QVERIFY(s.poll("Online now: 3 | anna | bob | carl"));
    QCOMPARE(subjects(sink.messages()),
             (QStringList{u"bob in chat now!"_s, u"anna in chat now!"_s, u"carl in chat now!"_s}));
}

// Mail goes out for the login Tavik alone, compared exactly: another case or a mere beginning of
// the name does not count.
void TestMail::otherUsersSendNothing_data() {
    QTest::addColumn<QString>("login");
    QTest::newRow("lower-case tavik") << u"tavik"_s;
    QTest::newRow("Tav") << u"Tav"_s;
}

void TestMail::otherUsersSendNothing() {
    QFETCH(QString, login);
    SmtpSink sink;
    MailSession s("anna\r\nbob\r\n", sink.port(), SmtpTimeouts::all(std::chrono::seconds(10)),
                  login);
    QVERIFY(s.poll("Online now: 2 | anna | bob"));
    QCOMPARE(s.status(), u"Status: OK"_s);
    // The chime shows that the arrivals were noticed, so the empty sink means that mail was
    // withheld, not that nothing happened.
    QCOMPARE(s.observed.chimes, 1);
    QCOMPARE(sink.messages().size(), 0);
}

void TestMail::relayDownIsRetriedWhileTheFriendShowsOn_data() {
    QTest::addColumn<int>("mode"); // -1: nothing listens
    QTest::addColumn<QString>("reason");
    QTest::newRow("relay down") << -1 << u"127.0.0.1"_s;
    QTest::newRow("relay stalls") << int(SmtpSink::Mode::Stall)
                                  << u"the relay did not greet within"_s;
}

// A temporary failure is tried again at the next poll that still shows the friend, without
// repeating the chime or the notice. Once the mail has gone, further polls send nothing.
void TestMail::relayDownIsRetriedWhileTheFriendShowsOn() {
    QFETCH(int, mode);
    QFETCH(QString, reason);
    // Provides a port on which nothing answers. It has to be released before a sink can listen on
    // the same number.
    ClosedPort closed;
    const quint16 port = closed.port();
    QVERIFY(port != 0);
    std::unique_ptr<SmtpSink> failing;
    if (mode >= 0) {
        closed.release();
        failing = std::make_unique<SmtpSink>(SmtpSink::Mode(mode), port);
        QVERIFY(failing->isReady());
    }
    // At 1.5 seconds a step, the stalled relay fails well within the 30 seconds poll() waits.
    MailSession s("anna\r\nbob\r\n", port, SmtpTimeouts::all(std::chrono::milliseconds(1500)));

    QVERIFY(s.poll("Online now: 1 | anna"));
    QTRY_VERIFY2(s.status().startsWith(u"Status: Cannot send the arrival mail: "_s),
                 qPrintable(s.status()));
    // A long reason may be cut in the label, in which case the tooltip has it.
    QVERIFY2(s.status().contains(reason) || s.window->Label5->toolTip().contains(reason),
             qPrintable(s.status()));
    QCOMPARE(s.window->Label5->palette().color(QPalette::WindowText), TTavik::ErrorColour);
    // The friend is in the chat, and says so everywhere; the texts are the page's.
    QCOMPARE(s.tavik->presence().roster().state(0), u"on"_s);
    QCOMPARE(s.window->Label2->text(), u"anna\n"_s);
    QVERIFY(s.window->Label1->text().startsWith(u"Online now:  1 people\n\nanna\n\n"_s));
    QCOMPARE(s.observed.chimes, 1);
    QCOMPARE(s.observed.notices.size(), 1);

    // The session's mailer keeps the port it was given, so the working relay must come up on that
    // very number, and whatever holds it has to let go first. With nothing listening, failing is
    // empty and its reset does nothing; with the stalled relay, the port was already released
    // above.
    failing.reset();
    closed.release();
    SmtpSink relay(SmtpSink::Mode::Accept, port);
    QVERIFY(relay.isReady());
    QVERIFY(s.poll("Online now: 1 | anna"));
    QTRY_COMPARE(subjects(relay.messages()), QStringList{u"anna in chat now!"_s});
    QCOMPARE(s.status(), u"Status: OK"_s);
    // A third poll with the friend still on: the delivered mail must not be sent again.
    QVERIFY(s.poll("Online now: 1 | anna"));
    QCOMPARE(relay.messages().size(), 1);
    QCOMPARE(s.observed.chimes, 1);
    QCOMPARE(s.observed.notices.size(), 1);
}

// A 5xx reply is final, unlike the failures in the previous test. The first poll reports it; the
// next two, with anna still on, neither ask the relay again nor keep the error in the status.
void TestMail::permanentRefusalIsAskedOnce() {
    SmtpSink refusing(SmtpSink::Mode::RejectRecipient);
    QVERIFY(refusing.isReady());
    MailSession s("anna\r\n", refusing.port());
    QVERIFY(s.poll("Online now: 1 | anna"));
    QTRY_VERIFY2(s.window->Label5->toolTip().contains(u"550 5.1.1 Mailbox unavailable"_s) ||
                     s.status().contains(u"550 5.1.1"_s),
                 qPrintable(s.status()));
    QVERIFY(s.poll("Online now: 1 | anna"));
    QVERIFY(s.poll("Online now: 1 | anna"));
    QCOMPARE(refusing.recipientsRefused(), 1);
    QCOMPARE(s.status(), u"Status: OK"_s);
}

void TestMail::mailIsEncryptedWhereTheRelayOffersIt_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("plain relay, as before") << int(SmtpSink::Mode::Accept) << false;
    // The certificate is not grounds for refusing: the mail is expected to arrive encrypted all
    // the same.
    QTest::newRow("relay offering STARTTLS, with a certificate no one vouches for")
        << int(SmtpSink::Mode::StartTls) << true;
    QTest::newRow("relay requiring STARTTLS") << int(SmtpSink::Mode::RequireTls) << true;
    // Opportunistic encryption is never worse than clear text: the same mail goes in clear.
    QTest::newRow("relay offering STARTTLS, then breaking the handshake")
        << int(SmtpSink::Mode::BrokenTls) << false;
}

void TestMail::mailIsEncryptedWhereTheRelayOffersIt() {
    QFETCH(int, mode);
    QFETCH(bool, encrypted);
    // The braces matter: with round brackets this line would declare a function taking a parameter
    // called mode, not create a relay.
    SmtpSink relay{SmtpSink::Mode(mode)};
    QVERIFY(relay.isReady());
    const MailSettings settings = testMailSettings(relay.port());
    // No limits are set here, so the mailer runs with its own defaults.
    SmtpMailer mailer(settings.relayHost, settings.relayPort);
    const Mailer::Result result = sendAndWait(
        mailer, arrivalNotice(settings, u"Tavik"_s, u"anna"_s, u"21:04:17 09.12.2003"_s, Now));
    QVERIFY2(result.outcome == Mailer::Outcome::Sent, qPrintable(result.reason));
    const QList<QJsonObject> messages = relay.messages();
    // One message also for the broken handshake: the failed attempt must leave no second copy
    // behind.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0][u"tls"_s].toBool(), encrypted);
    QCOMPARE(messages[0][u"helo"_s].toString(), u"tavik"_s);
    QCOMPARE(messages[0][u"subject"_s].toString(), u"anna in chat now!"_s);
}

void TestMail::unusualNamesGiveWellFormedMessages_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shownName");
    QTest::newRow("CR LF header injection")
        << u"anna\r\nBcc: evil@example.org"_s << u"anna  Bcc: evil@example.org"_s;
    // Sent as it stands, the lone dot would end the message and QUIT would be read as a command.
    QTest::newRow("bare LF and a dot line") << u"x\n.\nQUIT"_s << u"x . QUIT"_s;
    QTest::newRow("non-ASCII") << u"Jörg Čapek"_s << u"Jörg Čapek"_s;
    QTest::newRow("long non-ASCII") << QString(120, u'ö') << QString(120, u'ö');
    // The name opens the body, so this body line starts with a dot. SMTP has the sender double
    // such a dot and the receiver remove one; the name must come back with exactly one.
    QTest::newRow("leading dot") << u".anna"_s << u".anna"_s;
    // Longer than a line of mail may be: the relay would refuse it as it stands.
    QTest::newRow("1,200-character name") << QString(1200, u'a') << QString(1200, u'a');
}

// The sink hands back decoded text, so a name that had to be encoded or folded on the way is
// compared in its readable form, in both subject and body.
void TestMail::unusualNamesGiveWellFormedMessages() {
    QFETCH(QString, name);
    QFETCH(QString, shownName);
    SmtpSink sink;
    const MailSettings settings = testMailSettings(sink.port());
    SmtpMailer mailer(settings.relayHost, settings.relayPort);
    QCOMPARE(sendAndWait(mailer, arrivalNotice(settings, u"Tavik"_s, name,
                                               u"21:04:17 09.12.2003"_s, Now))
                 .outcome,
             Mailer::Outcome::Sent);

    const QList<QJsonObject> messages = sink.messages();
    QCOMPARE(messages.size(), 1);
    const QJsonObject& mail = messages.first();
    QCOMPARE(mail[u"to"_s].toArray(), QJsonArray{u"arrivals@example.org"_s});
    QCOMPARE(mail[u"subject"_s].toString(), shownName + u" in chat now!"_s);
    QCOMPARE(mail[u"body"_s].toString().trimmed(), shownName + u"   21:04:17 09.12.2003"_s);
    QCOMPARE(mail[u"defects"_s].toArray(), QJsonArray{});
    // The same eight headers as in oneArrivalSendsOneExactMessage; a name that managed to add one
    // would raise the number.
    QCOMPARE(mail[u"headers"_s].toArray().size(), 8);
    // No header of the name's making: a Bcc would blind-copy the notice to a stranger. (The raw
    // text is no test: a random Message-ID or base64 may hold "bcc" by chance.)
    for (const QJsonValue& header : mail[u"headers"_s].toArray())
        QVERIFY2(header.toArray().first().toString().compare(u"Bcc"_s, Qt::CaseInsensitive) != 0,
                 qPrintable(header.toArray().last().toString()));
    for (const QString& line : mail[u"raw"_s].toString().split(u"\r\n"_s))
        QVERIFY2(line.size() <= 998, "line too long");
}

// Short stand-ins for the RFC's minutes: every step has its own limit, the final "." the longest.
const SmtpTimeouts ScaledTimeouts{std::chrono::seconds(2), std::chrono::milliseconds(1500),
                                  std::chrono::milliseconds(1500), std::chrono::milliseconds(1500),
                                  std::chrono::seconds(4)};

void TestMail::slowRelayGetsExactlyOneNotice_data() {
    // Both delays are in seconds. The first holds back the relay's replies, the second the reply
    // to the final dot.
    QTest::addColumn<double>("delay");
    QTest::addColumn<double>("dotDelay");
    // Together the steps take longer than any one step may.
    QTest::newRow("every step late") << 0.7 << 0.0;
    // 2.5 seconds is over the 2 and 1.5 seconds allowed for the other steps but under the 4
    // allowed for the final dot, so the mail succeeds only if the dot has a limit of its own.
    QTest::newRow("final dot later than any other reply may be") << 0.0 << 2.5;
}

void TestMail::slowRelayGetsExactlyOneNotice() {
    QFETCH(double, delay);
    QFETCH(double, dotDelay);
    SmtpSink slow(SmtpSink::Mode::Accept, 0, delay, dotDelay);
    QVERIFY(slow.isReady());
    MailSession s("anna\r\n", slow.port(), ScaledTimeouts);

    QVERIFY(s.poll("Online now: 1 | anna"));
    QCOMPARE(s.status(), u"Status: OK"_s);
    QCOMPARE(s.tavik->presence().roster().state(0), u"on"_s);
    // Had the mailer given up on a mail the relay then stored, this poll would send it again and
    // the sink would hold two.
    QVERIFY(s.poll("Online now: 1 | anna"));
    QCOMPARE(subjects(slow.messages()), QStringList{u"anna in chat now!"_s});
    QCOMPARE(s.observed.notices.size(), 1);
}

void TestMail::finalReplyWaitIsBounded() {
    // The 60 seconds of silence far exceed the 4 second limit, so the limit is what ends the wait.
    // The "4 s" in the expected text comes from the last value of ScaledTimeouts; change the two
    // together.
    SmtpSink silentAfterDot(SmtpSink::Mode::Accept, 0, 0, 60);
    QVERIFY(silentAfterDot.isReady());
    MailSession s("anna\r\n", silentAfterDot.port(), ScaledTimeouts);
    QVERIFY(s.poll("Online now: 1 | anna"));
    // The whole message, where the status line itself may have to shorten it.
    QCOMPARE(
        s.window->Label5->accessibleName(),
        u"Status: Cannot send the arrival mail: the relay did not confirm the mail within 4 s"_s);
    QCOMPARE(s.tavik->presence().roster().state(0), u"on"_s);
}

void TestMail::slowRelayHoldsBackNoAnnouncement() {
    // The relay stores the mail, then takes its time to say so, as RFC 5321 lets it.
    SmtpSink slow(SmtpSink::Mode::Accept, 0, 0, 3);
    QVERIFY(slow.isReady());
    MailSession s("anna\r\n", slow.port(), SmtpTimeouts::all(std::chrono::seconds(10)));
    // MailSession::poll would wait for the mail to finish, so the poll is run directly.
    s.server.setPresence(Page, "Online now: 1 | anna");
    QVERIFY(pollAndWait(*s.tavik, s.server));
    // The poll is over, the chime and the notice are out, and the mail still waits.
    QCOMPARE(s.observed.chimes, 1);
    QCOMPARE(s.observed.notices, QStringList{u"anna"_s});
    // Without this check, the ones above could pass merely because the mail had already gone.
    QVERIFY(s.tavik->dispatcher()->mailUnderWay());
    QCOMPARE(s.status(), u"Status: OK"_s);
    // The window answers meanwhile.
    s.window->SpeedButton2->click();
    QVERIFY(s.window->TFrame21->isVisible());
    // Outlasts both the relay's delay and the mailer's limit, so a mail that failed would show in
    // the checks below rather than as a timeout here.
    QTRY_VERIFY_WITH_TIMEOUT(!s.tavik->dispatcher()->mailUnderWay(), 15000);
    QCOMPARE(subjects(slow.messages()), QStringList{u"anna in chat now!"_s});
    QCOMPARE(s.status(), u"Status: OK"_s);
}

void TestMail::closingDoesNotWaitForTheMail() {
    SmtpSink stalled(SmtpSink::Mode::Stall);
    QVERIFY(stalled.isReady());
    // With 60 seconds a step, the mail cannot time out during the test and is still waiting when
    // the window closes.
    MailSession s("anna\r\n", stalled.port(), SmtpTimeouts::all(std::chrono::seconds(60)));
    s.server.setPresence(Page, "Online now: 1 | anna");
    QVERIFY(pollAndWait(*s.tavik, s.server));
    // Makes sure the mailer has reached the relay before closing; otherwise the test might close
    // with no connection open.
    QTRY_VERIFY(stalled.connections() > 0);
    s.window->SpeedButton3->click();
    QCOMPARE(s.observed.quits, 1);
    // The program goes at once; the mail's thread is left to end with the process.
    s.window = nullptr;
    // Reset while the relay still stalls, since that is the case under test; left to the end of
    // the function, it would happen after the relay had stopped. The window pointer is cleared
    // first because it would be left dangling.
    s.tavik.reset();
    // This process goes on to its end, though: the relay going lets the thread end and its
    // object be deleted, so that LeakSanitizer does not count a thread that is still running.
    stalled.stop();
    // Waits with the event loop running, so that deletions posted to this thread are carried out
    // too.
    QTest::qWait(1000);
}

// Creates the application object before the tests run, which the windows and their widgets need.
QTEST_MAIN(TestMail)
#include "tst_mail.moc"
