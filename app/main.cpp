// Entry point: builds the program with the settings this build was configured with.
#include "app/tavikcore.h"
#include "base/loginusername.h"
#include "desktop/singleinstance.h"
#include "desktop/windowactivation.h"
#include "notify/arrivalnotifier.h"
#include "notify/chime.h"
#include "notify/donotdisturb.h"
#include "notify/smtpmailer.h"

#include <QApplication>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char* argv[]) {
#ifdef __GLIBC__
    // The program's threads (network, bus, history, mail) are idle nearly always: one heap
    // for all of them, instead of one each, keeps the memory they hold small.
    mallopt(M_ARENA_MAX, 1);
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavik"));
    // Lets the desktop match the window to its launcher entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tavik.tavik"));
    // The window lives on when hidden; only its close request ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second start in the same folder would overwrite the first one's friends.
    SingleInstance instance(QDir::current());
    if (!instance.claim()) {
        instance.activateRunning(WindowActivation::grantForeground());
        return 0;
    }

    TavikServices services;
    services.chatPageUrl = QUrl(QStringLiteral(TAVIK_CHAT_PAGE_URL));
    services.credit = QStringLiteral(TAVIK_CREDIT);
    services.workDir = QDir::current();
    services.loginUserName = LoginUserName;
    services.now = [] { return QDateTime::currentDateTime(); };
    services.chime = makeSystemChime();
    services.notifier = makeDesktopNotifier();
    services.doNotDisturb = makeDoNotDisturb;
    parseRelay(QStringLiteral(TAVIK_SMTP_RELAY), services.mail);
    services.mail.senderPrefix = QStringLiteral(TAVIK_MAIL_SENDER_PREFIX);
    services.mail.domain = QStringLiteral(TAVIK_MAIL_DOMAIN);
    services.mail.recipient = QStringLiteral(TAVIK_MAIL_RECIPIENT);
    services.mailer =
        std::make_unique<SmtpMailer>(services.mail.relayHost, services.mail.relayPort);

    TavikCore tavik(std::move(services));
    QObject::connect(&instance, &SingleInstance::activationRequested, &tavik,
                     [&tavik](const QByteArray& token) { tavik.bringToFront(token); });
    tavik.start();
    return QApplication::exec();
}
