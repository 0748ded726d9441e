// The parts loaded on demand: the mail module and the chime's player, and what happens when one
// is missing.
#include "base/modules.h"
#include "base/tavikerror.h"
#include "notify/chime.h"
#include "notify/smtpexchange.h"
#include "support/httpserver.h"
#include "support/tavikfixture.h"
#include "support/tempdir.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// A chime whose player is missing, as the system's chime reports it.
class BrokenChime : public Chime {
public:
    void play() override {
        try {
            Modules::helper("tavik-no-such-player");
        } catch (const TavikError& error) {
            throw TavikError(u"Cannot play the chime: "_s + error.message());
        }
    }
    bool sounds() const override { return true; }
};

// Whether a shared library of that name is loaded into this process.
bool mapped(const char* library) {
#ifdef Q_OS_WIN
    return GetModuleHandleA(library) != nullptr;
#else
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
#endif
}

#ifdef Q_OS_WIN
constexpr char Curl[] = "libcurl.dll";
#else
constexpr char Curl[] = "libcurl";
#endif

} // namespace

class TestModules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startUpLoadsNeither();
    void modulesLoadOnDemand();
    void missingModuleSaysWhy();
    void missingChimePlayerShowsRedThenRecovers();
};

void TestModules::startUpLoadsNeither() {
    // The window's code links neither libcurl nor the sound server's client.
    QVERIFY(!mapped(Curl));
    QVERIFY(!mapped("libpulse"));
}

void TestModules::modulesLoadOnDemand() {
    QVERIFY(Modules::resolve("tavik_mail", RunSmtpExchangeSymbol));
    QVERIFY(mapped(Curl));
#ifdef Q_OS_WIN
    QSKIP("the system plays the chime on Windows; tst_platform_win plays it");
#else
    const std::unique_ptr<Chime> chime = makeSystemChime();
    chime->play(); // without a sound server it plays nothing, and says nothing either
    chime->play();
    // The player program speaks to the sound server; its client never loads in here.
    QVERIFY(!mapped("libpulse"));
#endif
}

void TestModules::missingModuleSaysWhy() {
    try {
        Modules::resolve("tavik_no_such_module", "anything");
        QFAIL("no error");
    } catch (const TavikError& error) {
        QVERIFY2(
            error.message().startsWith(u"the module tavik_no_such_module could not be loaded: "_s),
            qPrintable(error.message()));
        QVERIFY(error.message().size() > 60);
    }
}

void TestModules::missingChimePlayerShowsRedThenRecovers() {
    Observed observed;
    TempDir temp;
    temp.write(u"friends.txt"_s, "anna\r\n");
    HttpServer server;
    const QString page = u"/chat/index.html"_s;
    server.setPresence(page, "Online now: 1 | anna");
    TavikServices services = testServices(observed, temp.dir(), server.url(page));
    services.chime = std::make_unique<BrokenChime>();
    TavikCore tavik(std::move(services));
    TTavik& window = *tavik.window();
    tavik.start();
    QTRY_VERIFY(window.Label5->text() != u"Status: "_s && !tavik.polling());
    // Cut to the line; the tool tip says where it should be.
    QVERIFY2(window.Label5->text().startsWith(
                 u"Status: Cannot play the chime: tavik-no-such-player is missing"_s),
             qPrintable(window.Label5->text()));
    QVERIFY2(window.Label5->toolTip().contains(u"/libexec/tavik"_s),
             qPrintable(window.Label5->toolTip()));
    QCOMPARE(window.Label5->palette().color(QPalette::WindowText), TTavik::ErrorColour);
    QCOMPARE(tavik.presence().roster().state(0), u"on"_s);

    window.Button1->click();
    QTRY_COMPARE(window.Label5->text(), u"Status: OK"_s);
}

QTEST_MAIN(TestModules)
#include "tst_modules.moc"
