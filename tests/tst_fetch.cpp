// Fetching the chat page on its own, without a window: through the proxy the user named, and a
// legacy page read as declared, on every platform.
#include "presence/boundedcookiejar.h"
#include "presence/pagefetcher.h"
#include "presence/proxysettingswatch.h"
#include "presence/roomreading.h"
#include "presence/systemproxies.h"
#include "support/httpproxy.h"
#include "support/httpserver.h"
#include "support/proxysettingsplace.h"
#include "support/smtpsink.h"

#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Path under which the tests' server holds the chat page. The expected request line in
// proxiesAreHonoured() and the url in siteDownBehindProxyIsNotTheProxys() spell the same path out,
// so a change here must be made there too.
const QString Page = u"/chat/index.html"_s;

// The proxy variables as a test sets them ("name=value" each), none of them before or after.
class ProxyVariables {
public:
    explicit ProxyVariables(const QStringList& settings = {}) {
        clear();
        set(settings);
    }
    ~ProxyVariables() { clear(); }

    // Replaces the whole set instead of adding to it: a variable missing from the list is gone
    // afterwards. A test that adds no_proxy must therefore name its http_proxy again.
    void set(const QStringList& settings) {
        clear();
        for (const QString& setting : settings) {
            // Only the first '=' divides, so a value may contain more of them. A setting must have
            // one: without it indexOf() gives -1, which first() does not accept.
            const qsizetype equals = setting.indexOf(u'=');
            qputenv(setting.first(equals).toLatin1().constData(),
                    setting.sliced(equals + 1).toUtf8());
        }
    }

private:
    // Both spellings go, since environment names differ by case on Unix and a variable left over
    // from the developer's shell would change the route of a fetch. The destructor calls this too,
    // so values the process started with are not put back.
    static void clear() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(name);
    }
};

// Stands in for the platform's proxy settings: counts the questions, answers with `answer`.
struct PlatformStandIn {
    // Goes up by one per question that reaches the platform. A poll that leaves it unchanged got
    // its proxy from the kept answer or from the variables.
    int asked = 0;
    // Read at the moment of the question, so a test can change it between polls without building a
    // new fetcher.
    QNetworkProxy answer{QNetworkProxy::NoProxy};

    SystemProxies::Platform platform() {
        return [this](const QNetworkProxyQuery&) {
            ++asked;
            return QList<QNetworkProxy>{answer};
        };
    }
};

// A settings watch the test tells of a change.
class SettingsWatchStandIn : public ProxySettingsWatch {
public:
    // Emits the signal by hand, so a test decides when the kept platform answer becomes stale and
    // touches no real settings.
    void change() { Q_EMIT changed(); }
};

// The outcome of one fetch: the page, or the failure's message.
struct Fetched {
    // False with an empty failure means the fetch ended with neither signal; the tests that expect
    // success print failure when this is false.
    bool ok = false;
    QByteArray body;
    QByteArray contentType;
    QString failure;
};

// Runs one fetch to its end and turns the fetcher's two signals into a value. The wait is for
// busy() to turn false and not for one of the signals, so a success and a failure both end it
// early.
Fetched fetch(PageFetcher& fetcher, const QUrl& url) {
    Fetched result;
    // Both spies are attached before get(), or a signal emitted early would be missed.
    QSignalSpy ok(&fetcher, &PageFetcher::pageOk);
    QSignalSpy failed(&fetcher, &PageFetcher::failed);
    // A get() that is turned down and a fetch still running after 20 seconds give the same
    // message. It matches none of the failures the tests expect, so either case fails the test.
    if (!fetcher.get(url) || !QTest::qWaitFor([&] { return !fetcher.busy(); }, 20000)) {
        result.failure = u"the fetch did not end"_s;
        return result;
    }
    // pageOk carries the body first and the content type second; readRoom() later needs the two
    // together.
    if (!ok.isEmpty()) {
        result.ok = true;
        result.body = ok.first().at(0).toByteArray();
        result.contentType = ok.first().at(1).toByteArray();
    } else if (!failed.isEmpty()) {
        result.failure = failed.first().at(0).toString();
    }
    return result;
}

QStringList withPort(QStringList settings, quint16 port) {
    for (QString& setting : settings)
        setting.replace(u"PORT"_s, QString::number(port));
    return settings;
}

// One step against a cookie jar: a Set-Cookie header from url, a request to url (no header), or
// the jar's clock moved on.
struct JarStep {
    // Left empty in a step that just moves the clock.
    QUrl url;
    // Empty for a request; the test tells the two kinds of step apart by this field.
    QByteArray setCookie;
    // Added to the clock before the rest of the step happens, so a step may wait and then act.
    qint64 waitSeconds = 0;
};

// Its path matters as well as its host: cookies set for /elsewhere are not sent here, which one of
// the jar's rows relies on.
const QUrl Chat(u"http://chat.example.org/chat/index.html"_s);

JarStep setFrom(const QUrl& url, const QByteArray& setCookie) {
    return {url, setCookie};
}

// name<from>=v ... name<from + count - 1>=v, with the attributes after each.
QList<JarStep> setMany(const QUrl& url, const QByteArray& name, int from, int count,
                       const QByteArray& attributes = {}) {
    QList<JarStep> steps;
    for (int i = from; i < from + count; ++i)
        steps.append({url, name + QByteArray::number(i) + "=v" + attributes});
    return steps;
}

// The pairs expected back from a setMany() run, given as the part that survived: sentMany("c", 10,
// 50) is c10=v to c59=v.
QStringList sentMany(const QString& name, int from, int count) {
    QStringList sent;
    for (int i = from; i < from + count; ++i)
        sent.append(name + QString::number(i) + u"=v"_s);
    return sent;
}

// The name=value pairs of the Cookie header in a request's head.
QStringList cookieHeader(const QByteArray& head) {
    // Gives an empty list when the request had no Cookie header. The name is matched with its
    // exact case, and sliced(8) drops "Cookie: ", which is eight characters long.
    QStringList pairs;
    // Splitting at the line feed leaves a carriage return at the end of each line, which trimmed()
    // removes before the last pair is taken.
    for (const QByteArray& line : head.split('\n')) {
        if (line.startsWith("Cookie: "))
            for (const QByteArray& pair : line.trimmed().sliced(8).split(';'))
                pairs.append(QString::fromLatin1(pair.trimmed()));
    }
    // Sorted as text, so the order in which the jar sends cookies does not count. An expected list
    // must be sorted the same way: c10 comes before c2.
    pairs.sort();
    return pairs;
}

} // namespace

// Lets a list of steps travel through a QTest data column. The macro specialises a Qt template, so
// it stands outside the unnamed namespace and after the complete type.
Q_DECLARE_METATYPE(JarStep)

class TestFetch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest pairs these by name: the slot ending in _data supplies the rows and its partner runs
    // once per row. Renaming one means renaming the other.
    void proxiesAreHonoured_data();
    void proxiesAreHonoured();
    void unreachableProxyIsNamed_data();
    void unreachableProxyIsNamed();
    void siteDownBehindProxyIsNotTheProxys_data();
    void siteDownBehindProxyIsNotTheProxys();
    void proxyChangedBetweenPollsCountsAtOnce();
    void platformAnswerIsKeptUntilItMayBeStale();
    void platformAnswerIsKeptForALimitedTime();
    void settingsWatchSeesEveryWayOfSaving();
    void noProxyList_data();
    void noProxyList();
    void legacyPageFindsItsFriend_data();
    void legacyPageFindsItsFriend();
    void siteSettingACookieAtEveryAnswerStaysBounded();
    void cookieJarKeepsABrowsersBounds_data();
    void cookieJarKeepsABrowsersBounds();
};

void TestFetch::proxiesAreHonoured_data() {
    QTest::addColumn<QString>("scheme");
    // "PORT" stands for the test proxy's port.
    QTest::addColumn<QStringList>("variables");
    // Whether the proxy must see the request. When false, the test demands that the proxy saw
    // nothing at all.
    QTest::addColumn<bool>("throughProxy");
    const QStringList both{u"http_proxy=http://127.0.0.1:PORT"_s,
                           u"https_proxy=http://127.0.0.1:PORT"_s};

    QTest::newRow("http page") << u"http"_s << both << true;
    QTest::newRow("https page, tunnelled") << u"https"_s << both << true;
    // With no https_proxy set, an https page falls back to http_proxy.
    QTest::newRow("https page through http_proxy alone")
        << u"https"_s << QStringList{u"http_proxy=http://127.0.0.1:PORT"_s} << true;
    QTest::newRow("host in no_proxy goes direct")
        << u"http"_s << both + QStringList{u"no_proxy=localhost,127.0.0.1"_s} << false;
    QTest::newRow("no_proxy=* goes direct")
        << u"http"_s << both + QStringList{u"no_proxy=*"_s} << false;
    QTest::newRow("https with no_proxy=* goes direct")
        << u"https"_s << both + QStringList{u"no_proxy=*"_s} << false;
    QTest::newRow("no_proxy range goes direct")
        << u"http"_s << both + QStringList{u"no_proxy=10.0.0.0/8, 127.0.0.0/8"_s} << false;
    QTest::newRow("no_proxy naming other hosts")
        << u"http"_s << both + QStringList{u"no_proxy=example.org,10.0.0.1,192.168.0.0/16"_s}
        << true;
    // A value without a scheme is still read as host and port of an HTTP proxy.
    QTest::newRow("scheme-less http_proxy")
        << u"http"_s << QStringList{u"http_proxy=127.0.0.1:PORT"_s} << true;
    QTest::newRow("upper-case names")
        << u"http"_s << QStringList{u"HTTP_PROXY=127.0.0.1:PORT"_s} << true;
    QTest::newRow("upper-case NO_PROXY")
        << u"http"_s << QStringList{u"http_proxy=127.0.0.1:PORT"_s, u"NO_PROXY=127.0.0.1"_s}
        << false;
    QTest::newRow("all_proxy") << u"http"_s << QStringList{u"all_proxy=http://127.0.0.1:PORT"_s}
                               << true;
}

// Checks the route by what the proxy recorded, not by the page alone, because a direct fetch would
// bring the same page.
void TestFetch::proxiesAreHonoured() {
    QFETCH(QString, scheme);
    QFETCH(QStringList, variables);
    QFETCH(bool, throughProxy);
    HttpProxy proxy;
    // Must follow the proxy, whose port goes into the values, and stay alive until the fetch has
    // ended.
    const ProxyVariables set(withPort(variables, proxy.port()));
    HttpServer server;
    server.setPresence(Page, "Online now: 1 | anna");
    QUrl page = server.url(Page);
    // Only the scheme changes. The port is still that of the plain HTTP server, so an https row
    // tests the route and not the page.
    page.setScheme(scheme);

    PageFetcher fetcher;
    // The test's server speaks no TLS and waits for a request that never comes: an https fetch
    // ends when the server has been silent a while, the proxy or not having passed it on.
    fetcher.setStallTimeout(std::chrono::milliseconds(500));
    const Fetched fetched = fetch(fetcher, page);
    const QByteArray target = "127.0.0.1:" + QByteArray::number(server.port());
    if (scheme == u"https"_s) {
        // The limit of 500 ms shows as "1 s" in the message. Both the direct and the tunnelled
        // fetch end this way; the proxy's record tells them apart.
        QCOMPARE(fetched.failure, u"The chat page did not answer within 1 s"_s);
        // For https the proxy is asked for a tunnel and sees the host and port, but not the path.
        QCOMPARE(proxy.passed(), throughProxy ? QList<QByteArray>{"CONNECT " + target + " HTTP/1.1"}
                                              : QList<QByteArray>{});
        return;
    }
    QVERIFY2(fetched.ok, qPrintable(fetched.failure));
    QVERIFY(fetched.body.contains("Online now: 1 | anna"));
    // A request through a proxy names the full url, where a direct one would give the path alone.
    // This line therefore also shows that the fetcher spoke to the proxy as a proxy.
    QCOMPARE(proxy.passed(),
             throughProxy ? QList<QByteArray>{"GET http://" + target + "/chat/index.html HTTP/1.1"}
                          : QList<QByteArray>{});
}

void TestFetch::unreachableProxyIsNamed_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("variable");
    QTest::newRow("http page") << u"http"_s << u"http_proxy=http://127.0.0.1:PORT"_s;
    QTest::newRow("https page") << u"https"_s << u"https_proxy=http://127.0.0.1:PORT"_s;
    QTest::newRow("scheme-less http_proxy") << u"http"_s << u"http_proxy=127.0.0.1:PORT"_s;
    // One variable for all schemes, with a SOCKS proxy in place of an HTTP one; the message must
    // read the same.
    QTest::newRow("socks5 proxy") << u"http"_s << u"all_proxy=socks5h://127.0.0.1:PORT"_s;
}

// A dead proxy must be named as the cause, so the user does not go looking for a fault in the chat
// site.
void TestFetch::unreachableProxyIsNamed() {
    QFETCH(QString, scheme);
    QFETCH(QString, variable);
    // Gives a port at which connections are refused, so the fetch fails at once instead of waiting
    // for a timeout.
    const ClosedPort closed;
    QVERIFY(closed.port() != 0);
    const ProxyVariables set(withPort({variable}, closed.port()));
    HttpServer server;
    server.setPresence(Page, "Online now: 1 | anna");
    QUrl page = server.url(Page);
    page.setScheme(scheme);

    PageFetcher fetcher;
    const Fetched fetched = fetch(fetcher, page);
    QVERIFY(!fetched.ok);
    QCOMPARE(fetched.failure,
             u"Cannot reach the proxy 127.0.0.1:%1: Connection refused"_s.arg(closed.port()));
    // The server was up and reachable all along. No request there means the fetcher did not
    // quietly go round the dead proxy.
    QCOMPARE(server.heads().size(), 0);
}

void TestFetch::siteDownBehindProxyIsNotTheProxys_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("failure");
    // For http the proxy itself answers with a 502, and the fetcher reports that like any other
    // status of the page.
    QTest::newRow("http page") << u"http"_s << u"The chat page answered 502 Bad Gateway"_s;
    // Qt reports the tunnel's refusal much as it reports a proxy it cannot reach.
    QTest::newRow("https page")
        << u"https"_s << u"Cannot fetch the chat page: Error communicating with HTTP proxy"_s;
}

// The reverse of unreachableProxyIsNamed(): the proxy works and the site behind it is down, so the
// message must not say that the proxy cannot be reached.
void TestFetch::siteDownBehindProxyIsNotTheProxys() {
    QFETCH(QString, scheme);
    QFETCH(QString, failure);
    HttpProxy proxy;
    // all_proxy covers both schemes, so the http and the https row can share it.
    const ProxyVariables set({u"all_proxy=127.0.0.1:%1"_s.arg(proxy.port())});
    const ClosedPort closed;
    QUrl page(u"http://127.0.0.1:%1/chat/index.html"_s.arg(closed.port()));
    page.setScheme(scheme);
    PageFetcher fetcher;
    QCOMPARE(fetch(fetcher, page).failure, failure);
    // Shows that the failure came from behind the proxy: the request did arrive there, and once,
    // without a second try.
    QCOMPARE(proxy.passed().size(), 1);
}

void TestFetch::proxyChangedBetweenPollsCountsAtOnce() {
    // The variables are read at every poll: the "update" click right after a change uses the
    // new one.
    HttpProxy first;
    // Two proxies with separate records, so each step can show both that the new one was used and
    // that the old one was left alone.
    HttpProxy second;
    HttpServer server;
    server.setPresence(Page, "Online now: 1 | anna");
    const QUrl page = server.url(Page);
    // Not const, unlike in the other tests, because the variables change while the same fetcher
    // lives on.
    ProxyVariables set({u"http_proxy=127.0.0.1:%1"_s.arg(first.port())});
    PageFetcher fetcher;
    QVERIFY(fetch(fetcher, page).ok);
    QCOMPARE(first.passed().size(), 1);

    set.set({u"http_proxy=127.0.0.1:%1"_s.arg(second.port())});
    QVERIFY(fetch(fetcher, page).ok);
    // Still 1: the second fetch did not pass the proxy of the first.
    QCOMPARE(first.passed().size(), 1);
    QCOMPARE(second.passed().size(), 1);

    // The proxy stays named and no_proxy=* overrules it. The second proxy's count stays at 1 while
    // the server reaches 3 requests, one for each fetch so far.
    set.set({u"http_proxy=127.0.0.1:%1"_s.arg(second.port()), u"no_proxy=*"_s});
    QVERIFY(fetch(fetcher, page).ok);
    QCOMPARE(second.passed().size(), 1);
    QCOMPARE(server.requests().size(), 3);

    // A proxy that went away is named at once, not after a while.
    const ClosedPort closed;
    // Also drops the no_proxy=* of the step before; with that still set, the fetch would go direct
    // and succeed.
    set.set({u"http_proxy=127.0.0.1:%1"_s.arg(closed.port())});
    QCOMPARE(fetch(fetcher, page).failure,
             u"Cannot reach the proxy 127.0.0.1:%1: Connection refused"_s.arg(closed.port()));
}

void TestFetch::platformAnswerIsKeptUntilItMayBeStale() {
    HttpProxy proxy;
    HttpServer server;
    server.setPresence(Page, "Online now: 1 | anna");
    const QUrl page = server.url(Page);
    // With a variable set the platform would not be asked, and the counts below would stay at 0.
    const ProxyVariables none;
    PlatformStandIn standIn;
    standIn.answer = QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, proxy.port());
    // The plain pointer is kept because ownership passes to the SystemProxies below. It may be
    // used only while that object lives.
    auto* watch = new SettingsWatchStandIn;
    PageFetcher fetcher(nullptr,
                        new SystemProxies(standIn.platform(),
                                          std::unique_ptr<ProxySettingsWatch>(watch)));

    QVERIFY(fetch(fetcher, page).ok);
    QVERIFY(fetch(fetcher, page).ok);
    // Two polls and one question: the second poll used the kept answer, and the proxy's count of 2
    // shows that it was really applied.
    QCOMPARE(standIn.asked, 1);
    QCOMPARE(proxy.passed().size(), 2);

    // The settings changed: the next poll asks, and goes direct as they now say.
    standIn.answer = QNetworkProxy(QNetworkProxy::NoProxy);
    // The changed answer alone would have no effect. The signal is what makes the next poll ask
    // again.
    watch->change();
    QVERIFY(fetch(fetcher, page).ok);
    QCOMPARE(standIn.asked, 2);
    QCOMPARE(proxy.passed().size(), 2);
    QCOMPARE(server.requests().size(), 3);

    // A failed poll asks again next time, as a user who changed a setting the watch cannot see
    // and retries would want.
    HttpAnswer broken;
    broken.status = 500;
    broken.reason = "Internal Server Error";
    server.setAnswer(Page, broken);
    // Changed without a signal, like a setting the watch cannot see, so the coming poll must still
    // use the old answer.
    standIn.answer = QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, proxy.port());
    QCOMPARE(fetch(fetcher, page).failure, u"The chat page answered 500 Internal Server Error"_s);
    // Still 2: the failing poll itself went out on the kept answer. The failure drops that answer
    // for the poll after it.
    QCOMPARE(standIn.asked, 2);
    server.setPresence(Page, "Online now: 1 | anna");
    QVERIFY(fetch(fetcher, page).ok);
    // The third question brings the proxy set up before the failure, and so the proxy's count goes
    // from 2 to 3.
    QCOMPARE(standIn.asked, 3);
    QCOMPARE(proxy.passed().size(), 3);

    // Another page is another question.
    QVERIFY(fetch(fetcher, server.url(u"/chat/other.html"_s)).failure.contains(u"404"_s));
    // The poll before this one succeeded, so the new question comes from the different url and not
    // from a failure.
    QCOMPARE(standIn.asked, 4);

    // The variables still come first, read at every poll.
    const ClosedPort closed;
    // A second holder beside the empty one above. Its constructor clears and sets the same
    // process-wide variables, so it takes over from here.
    const ProxyVariables set({u"http_proxy=127.0.0.1:%1"_s.arg(closed.port())});
    QCOMPARE(fetch(fetcher, page).failure,
             u"Cannot reach the proxy 127.0.0.1:%1: Connection refused"_s.arg(closed.port()));
    // The count does not move, although the 404 before was a failed poll: a variable that names a
    // proxy settles the matter before the platform's turn.
    QCOMPARE(standIn.asked, 4);
}

void TestFetch::platformAnswerIsKeptForALimitedTime() {
    const ProxyVariables none;
    PlatformStandIn standIn;
    SystemProxies proxies(standIn.platform(), std::make_unique<SettingsWatchStandIn>(),
                          std::chrono::milliseconds(200));
    const QNetworkProxyQuery query(QUrl(u"http://chat.example.org/chat/index.html"_s));
    // The returned proxies are ignored; only the number of questions matters. Both calls must fall
    // within the 200 ms for the count to stay at 1.
    proxies.queryProxy(query);
    proxies.queryProxy(query);
    QCOMPARE(standIn.asked, 1);
    // 250 ms is past the 200 ms limit, so the third query asks again.
    QTest::qWait(250);
    proxies.queryProxy(query);
    QCOMPARE(standIn.asked, 2);
}

void TestFetch::settingsWatchSeesEveryWayOfSaving() {
    // Built before the watch and destroyed after it, so the watch finds its settings in place from
    // start to end.
    ProxySettingsPlace place;
    const std::unique_ptr<ProxySettingsWatch> watch = makeProxySettingsWatch();
    QSignalSpy changed(watch.get(), &ProxySettingsWatch::changed);
    for (const QString& way : place.ways()) {
        // Forgets the signals of the way before, since each way must raise one of its own.
        changed.clear();
        place.change(way);
        // Keeps the event loop running until the signal arrives or the time is up. One signal or
        // several will do, and a failure names the way that went unseen.
        QTRY_VERIFY2(!changed.isEmpty(), qPrintable(way));
    }
}

void TestFetch::noProxyList_data() {
    QTest::addColumn<QString>("noProxy");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("bypassed");

    QTest::newRow("star") << u"*"_s << u"chat.example.org"_s << true;
    QTest::newRow("star among others") << u"example.net, *"_s << u"chat.example.org"_s << true;
    // An empty list bypasses nothing; it must not be taken for an entry that fits any host.
    QTest::newRow("empty") << u""_s << u"chat.example.org"_s << false;
    QTest::newRow("the host") << u"chat.example.org"_s << u"chat.example.org"_s << true;
    QTest::newRow("case does not count") << u"Chat.Example.ORG"_s << u"chat.example.org"_s << true;
    // An entry matches the host itself or a tail of it that begins after a dot.
    QTest::newRow("a domain names its hosts") << u"example.org"_s << u"chat.example.org"_s << true;
    QTest::newRow("leading dot") << u".example.org"_s << u"chat.example.org"_s << true;
    QTest::newRow("leading star and dot") << u"*.example.org"_s << u"chat.example.org"_s << true;
    QTest::newRow("trailing dot") << u"example.org."_s << u"chat.example.org"_s << true;
    // The text does end "chat.example.org", but in the middle of the label "example", so it does
    // not match.
    QTest::newRow("only whole labels") << u"ample.org"_s << u"chat.example.org"_s << false;
    QTest::newRow("a host names no domain") << u"chat.example.org"_s << u"example.org"_s << false;
    QTest::newRow("blanks separate") << u"a.test  example.org"_s << u"chat.example.org"_s << true;
    QTest::newRow("address") << u"10.1.2.3"_s << u"10.1.2.3"_s << true;
    QTest::newRow("other address") << u"10.1.2.3"_s << u"10.1.2.4"_s << false;
    // The first 8 bits are compared, here the leading 10; the row below fails because 11 differs.
    QTest::newRow("range") << u"10.0.0.0/8"_s << u"10.1.2.3"_s << true;
    QTest::newRow("outside the range") << u"10.0.0.0/8"_s << u"11.1.2.3"_s << false;
    // The brackets used around IPv6 addresses in urls are dropped before comparing.
    QTest::newRow("IPv6 address") << u"[::1]"_s << u"::1"_s << true;
    QTest::newRow("IPv6 range") << u"fd00::/8"_s << u"fd12::5"_s << true;
    QTest::newRow("a domain names no address") << u"0.0.1"_s << u"10.0.0.1"_s << false;
}

// Tests the matching alone: bypasses() is static and takes the list as an argument, so no
// variables, proxy or fetch are needed.
void TestFetch::noProxyList() {
    QFETCH(QString, noProxy);
    QFETCH(QString, host);
    QFETCH(bool, bypassed);
    QCOMPARE(SystemProxies::bypasses(noProxy, host), bypassed);
}

void TestFetch::legacyPageFindsItsFriend_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("page");
    // "борис" in each encoding, the Cyrillic friend.
    QTest::newRow("windows-1251 in the header")
        << QByteArray("text/html; charset=windows-1251")
        << chatPage("Online now: 2 | \xC1\xEE\xF0\xE8\xF1 | anna");
    // The header gives no charset here, so the declaration in the page's own head has to be used.
    QTest::newRow("koi8-r in the page's head")
        << QByteArray("text/html")
        << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">" +
               chatPage("Online now: 2 | \xE2\xCF\xD2\xC9\xD3 | anna");
}

void TestFetch::legacyPageFindsItsFriend() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, page);
    const ProxyVariables set;
    HttpServer server;
    HttpAnswer answer;
    answer.body = page;
    answer.headers = {{"Content-Type", contentType}};
    server.setAnswer(Page, answer);

    PageFetcher fetcher;
    const Fetched fetched = fetch(fetcher, server.url(Page));
    QVERIFY2(fetched.ok, qPrintable(fetched.failure));
    // The fetcher hands on the body undecoded, and readRoom() decodes it from the declared type.
    // The friend is given in Unicode, so a wrong charset would leave him unmatched.
    const RoomReading room = readRoom(fetched.body, fetched.contentType, {u"борис"_s});
    QCOMPARE(room.matches(0).count, 1);
    QCOMPARE(room.list(), u"борис | anna"_s);
}

void TestFetch::siteSettingACookieAtEveryAnswerStaysBounded() {
    const ProxyVariables set;
    HttpServer server;
    PageFetcher fetcher;
    HttpAnswer answer;
    answer.body = chatPage("Online now: 1 | anna");
    const int polls = 300;
    // The largest number of cookies seen in one request, since a look at the last request alone
    // would miss an earlier overrun.
    qsizetype mostSent = 0;
    // Runs polls + 1 times, because a cookie is first sent with the request after the answer that
    // set it.
    for (int poll = 0; poll <= polls; ++poll) {
        // A new name at each answer; the same name would replace its cookie and the jar would
        // never fill.
        answer.headers = {{"Set-Cookie", "c" + QByteArray::number(poll) + '=' +
                                             QByteArray(100, 'x') + "; Path=/"}};
        server.setAnswer(Page, answer);
        // Waits for the page itself, not in fetch()'s steps, to keep hundreds of polls short.
        QSignalSpy ok(&fetcher, &PageFetcher::pageOk);
        QVERIFY(fetcher.get(server.url(Page)));
        QVERIFY2(ok.wait(20000), qPrintable(u"poll %1"_s.arg(poll)));
        mostSent = std::max(mostSent, cookieHeader(server.heads().last()).size());
    }
    // Equality checks both sides: the limit is not passed, and it is really reached before old
    // cookies go.
    QCOMPARE(mostSent, BoundedCookieJar::PerSite);
    // The last request carries the newest fifty, those of the answers before it.
    QStringList newest;
    // The request of poll 300 goes out before the answer that sets c300, so with a limit of 50 it
    // carries c250 to c299.
    for (int poll = polls - BoundedCookieJar::PerSite; poll < polls; ++poll)
        newest.append(u"c%1="_s.arg(poll) + QString(100, u'x'));
    newest.sort();
    QCOMPARE(cookieHeader(server.heads().last()), newest);
}

void TestFetch::cookieJarKeepsABrowsersBounds_data() {
    QTest::addColumn<QList<JarStep>>("steps");
    QTest::addColumn<QUrl>("request");
    QTest::addColumn<QStringList>("sent");
    // The number of cookies in the whole jar afterwards, including those the request does not
    // match.
    QTest::addColumn<qsizetype>("held");

    // Sixty cookies set against a limit of fifty: c0 to c9, the oldest, have to go.
    QTest::newRow("fifty per site, the newest kept")
        << setMany(Chat, "c", 0, 60) << Chat << sentMany(u"c"_s, 10, 50) << qsizetype(50);
    // b0 to b48 and a0 make exactly fifty. Setting a0 twice more must not push out a b cookie, and
    // the last value wins.
    QTest::newRow("a replaced cookie counts once")
        << setMany(Chat, "b", 0, 49) + setMany(Chat, "a", 0, 1) + setMany(Chat, "a", 0, 1) +
               QList<JarStep>{setFrom(Chat, "a0=w")}
        << Chat << sentMany(u"b"_s, 0, 49) + QStringList{u"a0=w"_s} << qsizetype(50);
    // Both paths cover /chat/index.html, so both cookies are sent though their names are equal.
    QTest::newRow("the same name on another path is another cookie")
        << QList<JarStep>{setFrom(Chat, "a=1; Path=/"), setFrom(Chat, "a=2; Path=/chat")} << Chat
        << QStringList{u"a=1"_s, u"a=2"_s} << qsizetype(2);
    // 4100 characters of value alone exceed 4 KB. The refusal comes before the replacement, so the
    // smaller cookie of the same name stays.
    QTest::newRow("an oversized cookie is refused and replaces nothing")
        << QList<JarStep>{setFrom(Chat, "a=1"), setFrom(Chat, "a=" + QByteArray(4100, 'x'))} << Chat
        << QStringList{u"a=1"_s} << qsizetype(1);
    QTest::newRow("a large cookie within 4 KB is kept")
        << QList<JarStep>{setFrom(Chat, "a=" + QByteArray(4000, 'x'))} << Chat
        << QStringList{u"a="_s + QString(4000, u'x')} << qsizetype(1);
    QTest::newRow("an expired Set-Cookie deletes its cookie")
        << QList<JarStep>{setFrom(Chat, "a=1"), setFrom(Chat, "b=1"),
                          setFrom(Chat, "a=2; Expires=Thu, 01 Jan 1970 00:00:00 GMT")}
        << Chat << QStringList{u"b=1"_s} << qsizetype(1);
    QTest::newRow("Max-Age=0 deletes its cookie")
        << QList<JarStep>{setFrom(Chat, "a=1"), setFrom(Chat, "a=; Max-Age=0")} << Chat
        << QStringList{} << qsizetype(0);
    // The clock moves 7200 seconds against a lifetime of 3600. Had the expired cookie been kept,
    // the count would be 3.
    QTest::newRow("a cookie past its time is neither sent nor kept")
        << QList<JarStep>{setFrom(Chat, "a=1; Max-Age=3600"),
                          setFrom(Chat, "b=1"),
                          {{}, {}, 7200},
                          setFrom(Chat, "c=1")}
        << Chat << QStringList{u"b=1"_s, u"c=1"_s} << qsizetype(2);
    const QUrl elsewhere(u"http://chat.example.org/elsewhere"_s);
    // old=1 and p0 to p48 fill the site's fifty. The request to Chat sends old=1 but no p cookie,
    // whose path differs, so old=1 counts as recently used. When new=1 arrives, p0 is the one to
    // go.
    QTest::newRow("a cookie sent lately outlives one set later and never sent")
        << QList<JarStep>{setFrom(Chat, "old=1; Path=/")} +
               setMany(Chat, "p", 0, 49, "; Path=/elsewhere") +
               QList<JarStep>{{Chat, {}}, setFrom(Chat, "new=1; Path=/")}
        << elsewhere << QStringList{u"new=1"_s, u"old=1"_s} + sentMany(u"p"_s, 1, 48)
        << qsizetype(50);
    // Cookies set by chat.example.org for the domain example.org share that site's fifty. Of 30 +
    // 30 the ten oldest go, which are h0 to h9.
    QTest::newRow("a domain's cookies count with its host's")
        << setMany(QUrl(u"http://example.org/"_s), "h", 0, 30) +
               setMany(Chat, "d", 0, 30, "; Domain=example.org; Path=/")
        << QUrl(u"http://example.org/"_s) << sentMany(u"h"_s, 10, 20) + sentMany(u"d"_s, 0, 30)
        << qsizetype(50);
    // Four hosts with fifty each make 200, and none passes its own limit. The cut to 150 takes the
    // cookies of a.example.org, used longest ago, so a request there sends nothing.
    QTest::newRow("150 in all, the least recent site's going first")
        << setMany(QUrl(u"http://a.example.org/"_s), "a", 0, 50) +
               setMany(QUrl(u"http://b.example.org/"_s), "b", 0, 50) +
               setMany(QUrl(u"http://c.example.org/"_s), "c", 0, 50) +
               setMany(QUrl(u"http://d.example.org/"_s), "d", 0, 50)
        << QUrl(u"http://a.example.org/"_s) << QStringList{} << qsizetype(150);
}

void TestFetch::cookieJarKeepsABrowsersBounds() {
    QFETCH(QList<JarStep>, steps);
    QFETCH(QUrl, request);
    QFETCH(QStringList, sent);
    QFETCH(qsizetype, held);
    QDateTime now = QDateTime::currentDateTimeUtc();
    // The jar reads the test's own clock through this reference, so hours pass without waiting.
    // The variable must outlive the jar.
    BoundedCookieJar jar([&now] { return now; });
    for (const JarStep& step : std::as_const(steps)) {
        now = now.addSecs(step.waitSeconds);
        // A step with a header sets cookies. One with just a url asks for them and drops the
        // result, because asking marks the cookies sent as recently used. A step with neither has
        // moved the clock and is done.
        if (!step.setCookie.isEmpty())
            jar.setCookiesFromUrl(QNetworkCookie::parseCookies(step.setCookie), step.url);
        else if (step.url.isValid())
            jar.cookiesForUrl(step.url);
    }
    QStringList pairs;
    for (const QNetworkCookie& cookie : jar.cookiesForUrl(request))
        pairs.append(QString::fromLatin1(cookie.toRawForm(QNetworkCookie::NameAndValueOnly)));
    pairs.sort();
    // Both lists are sorted, as the order of sending is not under test. The fetched column is a
    // local copy and may be changed.
    sent.sort();
    QCOMPARE(pairs, sent);
    QCOMPARE(jar.count(), held);
}

// Provides the event loop that network and timers need, without a display.
QTEST_GUILESS_MAIN(TestFetch)
#include "tst_fetch.moc"
