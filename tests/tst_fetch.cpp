// Fetching the chat page on its own, without a window: through the proxy the user named, and a
// legacy page read as declared, on every platform.
#include "presence/pagefetcher.h"
#include "presence/roomreading.h"
#include "presence/systemproxies.h"
#include "support/httpproxy.h"
#include "support/httpserver.h"
#include "support/smtpsink.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString Page = u"/chat/index.html"_s;

// The proxy variables as a test sets them ("name=value" each), none of them before or after.
class ProxyVariables {
public:
    explicit ProxyVariables(const QStringList& settings = {}) {
        clear();
        set(settings);
    }
    ~ProxyVariables() { clear(); }

    void set(const QStringList& settings) {
        clear();
        for (const QString& setting : settings) {
            const qsizetype equals = setting.indexOf(u'=');
            qputenv(setting.first(equals).toLatin1().constData(),
                    setting.sliced(equals + 1).toUtf8());
        }
    }

private:
    static void clear() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(name);
    }
};

// The outcome of one fetch: the page, or the failure's message.
struct Fetched {
    bool ok = false;
    QByteArray body;
    QByteArray contentType;
    QString failure;
};

Fetched fetch(PageFetcher& fetcher, const QUrl& url) {
    Fetched result;
    QSignalSpy ok(&fetcher, &PageFetcher::pageOk);
    QSignalSpy failed(&fetcher, &PageFetcher::failed);
    if (!fetcher.get(url) || !QTest::qWaitFor([&] { return !fetcher.busy(); }, 20000)) {
        result.failure = u"the fetch did not end"_s;
        return result;
    }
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

} // namespace

class TestFetch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void proxiesAreHonoured_data();
    void proxiesAreHonoured();
    void unreachableProxyIsNamed_data();
    void unreachableProxyIsNamed();
    void siteDownBehindProxyIsNotTheProxys_data();
    void siteDownBehindProxyIsNotTheProxys();
    void proxyChangedBetweenPollsCountsAtOnce();
    void noProxyList_data();
    void noProxyList();
    void legacyPageFindsItsFriend_data();
    void legacyPageFindsItsFriend();
};

void TestFetch::proxiesAreHonoured_data() {
    QTest::addColumn<QString>("scheme");
    // "PORT" stands for the test proxy's port.
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<bool>("throughProxy");
    const QStringList both{u"http_proxy=http://127.0.0.1:PORT"_s,
                           u"https_proxy=http://127.0.0.1:PORT"_s};

    QTest::newRow("http page") << u"http"_s << both << true;
    QTest::newRow("https page, tunnelled") << u"https"_s << both << true;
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

void TestFetch::proxiesAreHonoured() {
    QFETCH(QString, scheme);
    QFETCH(QStringList, variables);
    QFETCH(bool, throughProxy);
    HttpProxy proxy;
    const ProxyVariables set(withPort(variables, proxy.port()));
    HttpServer server;
    server.setPresence(Page, "Online now: 1 | anna");
    QUrl page = server.url(Page);
    page.setScheme(scheme);

    PageFetcher fetcher;
    // The test's server speaks no TLS and waits for a request that never comes: an https fetch
    // ends when the server has been silent a while, the proxy or not having passed it on.
    fetcher.setStallTimeout(std::chrono::milliseconds(500));
    const Fetched fetched = fetch(fetcher, page);
    const QByteArray target = "127.0.0.1:" + QByteArray::number(server.port());
    if (scheme == u"https"_s) {
        QCOMPARE(fetched.failure, u"The chat page did not answer within 1 s"_s);
        QCOMPARE(proxy.passed(), throughProxy ? QList<QByteArray>{"CONNECT " + target + " HTTP/1.1"}
                                              : QList<QByteArray>{});
        return;
    }
    QVERIFY2(fetched.ok, qPrintable(fetched.failure));
    QVERIFY(fetched.body.contains("Online now: 1 | anna"));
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
    QTest::newRow("socks5 proxy") << u"http"_s << u"all_proxy=socks5h://127.0.0.1:PORT"_s;
}

void TestFetch::unreachableProxyIsNamed() {
    QFETCH(QString, scheme);
    QFETCH(QString, variable);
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
    QCOMPARE(server.heads().size(), 0);
}

void TestFetch::siteDownBehindProxyIsNotTheProxys_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("failure");
    QTest::newRow("http page") << u"http"_s << u"The chat page answered 502 Bad Gateway"_s;
    // Qt reports the tunnel's refusal much as it reports a proxy it cannot reach.
    QTest::newRow("https page")
        << u"https"_s << u"Cannot fetch the chat page: Error communicating with HTTP proxy"_s;
}

void TestFetch::siteDownBehindProxyIsNotTheProxys() {
    QFETCH(QString, scheme);
    QFETCH(QString, failure);
    HttpProxy proxy;
    const ProxyVariables set({u"all_proxy=127.0.0.1:%1"_s.arg(proxy.port())});
    const ClosedPort closed;
    QUrl page(u"http://127.0.0.1:%1/chat/index.html"_s.arg(closed.port()));
    page.setScheme(scheme);
    PageFetcher fetcher;
    QCOMPARE(fetch(fetcher, page).failure, failure);
    QCOMPARE(proxy.passed().size(), 1);
}

void TestFetch::proxyChangedBetweenPollsCountsAtOnce() {
    // The proxy is asked at every poll: the "update" click right after a change uses the new one.
    HttpProxy first;
    HttpProxy second;
    HttpServer server;
    server.setPresence(Page, "Online now: 1 | anna");
    const QUrl page = server.url(Page);
    ProxyVariables set({u"http_proxy=127.0.0.1:%1"_s.arg(first.port())});
    PageFetcher fetcher;
    QVERIFY(fetch(fetcher, page).ok);
    QCOMPARE(first.passed().size(), 1);

    set.set({u"http_proxy=127.0.0.1:%1"_s.arg(second.port())});
    QVERIFY(fetch(fetcher, page).ok);
    QCOMPARE(first.passed().size(), 1);
    QCOMPARE(second.passed().size(), 1);

    set.set({u"http_proxy=127.0.0.1:%1"_s.arg(second.port()), u"no_proxy=*"_s});
    QVERIFY(fetch(fetcher, page).ok);
    QCOMPARE(second.passed().size(), 1);
    QCOMPARE(server.requests().size(), 3);

    // A proxy that went away is named at once, not after a while.
    const ClosedPort closed;
    set.set({u"http_proxy=127.0.0.1:%1"_s.arg(closed.port())});
    QCOMPARE(fetch(fetcher, page).failure,
             u"Cannot reach the proxy 127.0.0.1:%1: Connection refused"_s.arg(closed.port()));
}

void TestFetch::noProxyList_data() {
    QTest::addColumn<QString>("noProxy");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("bypassed");

    QTest::newRow("star") << u"*"_s << u"chat.example.org"_s << true;
    QTest::newRow("star among others") << u"example.net, *"_s << u"chat.example.org"_s << true;
    QTest::newRow("empty") << u""_s << u"chat.example.org"_s << false;
    QTest::newRow("the host") << u"chat.example.org"_s << u"chat.example.org"_s << true;
    QTest::newRow("case does not count") << u"Chat.Example.ORG"_s << u"chat.example.org"_s << true;
    QTest::newRow("a domain names its hosts") << u"example.org"_s << u"chat.example.org"_s << true;
    QTest::newRow("leading dot") << u".example.org"_s << u"chat.example.org"_s << true;
    QTest::newRow("leading star and dot") << u"*.example.org"_s << u"chat.example.org"_s << true;
    QTest::newRow("trailing dot") << u"example.org."_s << u"chat.example.org"_s << true;
    QTest::newRow("only whole labels") << u"ample.org"_s << u"chat.example.org"_s << false;
    QTest::newRow("a host names no domain") << u"chat.example.org"_s << u"example.org"_s << false;
    QTest::newRow("blanks separate") << u"a.test  example.org"_s << u"chat.example.org"_s << true;
    QTest::newRow("address") << u"10.1.2.3"_s << u"10.1.2.3"_s << true;
    QTest::newRow("other address") << u"10.1.2.3"_s << u"10.1.2.4"_s << false;
    QTest::newRow("range") << u"10.0.0.0/8"_s << u"10.1.2.3"_s << true;
    QTest::newRow("outside the range") << u"10.0.0.0/8"_s << u"11.1.2.3"_s << false;
    QTest::newRow("IPv6 address") << u"[::1]"_s << u"::1"_s << true;
    QTest::newRow("IPv6 range") << u"fd00::/8"_s << u"fd12::5"_s << true;
    QTest::newRow("a domain names no address") << u"0.0.1"_s << u"10.0.0.1"_s << false;
}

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
    const RoomReading room = readRoom(fetched.body, fetched.contentType, {u"борис"_s});
    QCOMPARE(room.matches(0).count, 1);
    QCOMPARE(room.list(), u"борис | anna"_s);
}

QTEST_GUILESS_MAIN(TestFetch)
#include "tst_fetch.moc"
