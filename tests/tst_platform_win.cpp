// What is Windows' own: the login name, the chime from the program's resource, the tray's
// notices and start at login, on the real Windows platform (Wine). tst_instance runs the
// single-instance pipe on Windows as it runs the socket on Linux.
#include "desktop/autostart.h"
#include "base/loginusername.h"
#include "notify/chime.h"
#include "ui/trayicon.h"

#include <QSettings>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <windows.h>

using namespace Qt::StringLiterals;

namespace {

// The balloon of a tray icon is a visible tool tip window of the shell's.
bool balloonShown() {
    bool shown = false;
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (IsWindowVisible(window) && QString::fromWCharArray(name) == u"tooltips_class32"_s)
                *reinterpret_cast<bool*>(found) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown;
}

} // namespace

class TestPlatformWin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loginNameIsTheAccounts();
    void chimePlaysTheProgramsSound();
    void trayShowsArrivals();
    void startAtLoginUsesTheRunKey();
};

void TestPlatformWin::loginNameIsTheAccounts() {
    QVERIFY(!LoginUserName().isEmpty());
    QCOMPARE(LoginUserName(), qEnvironmentVariable("USERNAME"));
}

void TestPlatformWin::chimePlaysTheProgramsSound() {
    // Resource 1 of type WAVE, as the program carries it (this test carries the same one).
    HRSRC sound = FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), L"WAVE");
    QVERIFY(sound);
    QVERIFY(SizeofResource(GetModuleHandleW(nullptr), sound) > 5000);
    const std::unique_ptr<Chime> chime = makeSystemChime();
    chime->play();
    chime->play();
}

void TestPlatformWin::trayShowsArrivals() {
    QVERIFY(TrayIcon::available());
    TrayIcon tray;
    QVERIFY(tray.icon()->isVisible());
    tray.setFriendsOnline({u"anna"_s, u"bob"_s});
    QCOMPARE(tray.icon()->toolTip(), u"tavik: 2 friends online\nanna\nbob"_s);
    QVERIFY(QSystemTrayIcon::supportsMessages());
    QVERIFY(!balloonShown());
    tray.notify({u"anna"_s}, u"21:04:17 09.12.2003"_s, true);
    QTRY_VERIFY_WITH_TIMEOUT(balloonShown(), 10000);
}

void TestPlatformWin::startAtLoginUsesTheRunKey() {
    const QString key = u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s;
    Autostart::setEnabled(true);
    QVERIFY(Autostart::isEnabled());
    const QString command = QSettings(key, QSettings::NativeFormat).value(u"tavik"_s).toString();
    QVERIFY2(command.endsWith(u"\\tavik-launcher.exe\""_s), qPrintable(command));
    Autostart::setEnabled(false);
    QVERIFY(!Autostart::isEnabled());
    QVERIFY(!QSettings(key, QSettings::NativeFormat).contains(u"tavik"_s));
}

QTEST_MAIN(TestPlatformWin)
#include "tst_platform_win.moc"
