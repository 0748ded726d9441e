// The parts loaded on demand: the sound and mail modules, and what happens when one is missing.
#include "base/modules.h"
#include "base/tavikerror.h"
#include "notify/smtpexchange.h"
#include "notify/modulechime.h"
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

// A chime whose module is missing, as ModuleChime reports it.
class BrokenChime : public Chime {
public:
    bool play() override {
        try {
            Modules::resolve("tavik_no_such_module", CreateChimeSymbol);
        } catch (const TavikError& error) {
            throw TavikError(u"Cannot play the chime: "_s + error.message());
        }
        return true;
    }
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
    void missingSoundModuleShowsRedThenRecovers();
};

void TestModules::startUpLoadsNeither() {
    // The window's code links neither libcurl nor the sound server's client; only the modules do.
    QVERIFY(!mapped(Curl));
    QVERIFY(!mapped("libpulse"));
}

void TestModules::modulesLoadOnDemand() {
    QVERIFY(Modules::resolve("tavik_mail", RunSmtpExchangeSymbol));
    QVERIFY(mapped(Curl));
#ifdef Q_OS_WIN
    QSKIP("the system plays the chime on Windows; tst_platform_win plays it");
#else
    ModuleChime chime;
    chime.play(); // without an audio device it plays nothing, and says nothing either
    chime.play();
    QVERIFY(mapped("libpulse-simple"));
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

void TestModules::missingSoundModuleShowsRedThenRecovers() {
    Observed observed;
    TempDir temp;
    temp.write(u"friends.txt"_s, "anna\r\n");
    HttpServer server;
    const QString page = u"/chat/index.html"_s;
    server.setPresence(page, "Online now: 1 | anna");
    TavikServices services = testServices(observed, temp.dir(), server.url(page));
    services.chime = std::make_unique<BrokenChime>();
    TTavik window(std::move(services));
    window.start();
    QTRY_VERIFY(window.Label5->text() != u"Status: "_s && !window.polling());
    QVERIFY2(window.Label5->text().startsWith(
                 u"Status: Cannot play the chime: the module tavik_no_such_module"_s),
             qPrintable(window.Label5->text()));
    QCOMPARE(window.Label5->palette().color(QPalette::WindowText), TTavik::ErrorColour);
    QCOMPARE(window.roster().state(0), u"on"_s);

    window.Button1->click();
    QTRY_COMPARE(window.Label5->text(), u"Status: OK"_s);
}

QTEST_MAIN(TestModules)
#include "tst_modules.moc"
