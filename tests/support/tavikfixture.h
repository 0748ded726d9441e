// Builds the program for tests with observable chime, mailer and quit.
#pragma once

#include "app/tavikcore.h"
#include "base/tavikerror.h"
#include "notify/arrivaldispatcher.h"
#include "notify/arrivalnotifier.h"
#include "notify/mailer.h"
#include "notify/mailmessage.h"
#include "notify/chime.h"
#include "presence/pollcycle.h"
#include "presence/presencemodel.h"
#include "roster/roster.h"
#include "support/httpserver.h"
#include "ui/ttavik.h"

#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <memory>

struct Observed {
    int chimes = 0;
    QString chimeFailure; // when set, every chime fails with this message
    QStringList notices;  // the friends of each notification, joined with ", "
    int quits = 0;
    int moves = 0;
    QStringList mailedTo; // subjects of the mails, in order
    QStringList mailBodies; // their bodies
    QList<bool> noticesOwnSound; // each notification: whether the program sounded itself
    QList<ArrivalNotifier::Urgency> noticesUrgency; // each notification's urgency
    QList<ArrivalNotifier::Notice> otherNotices;    // the notices that tell of no arrival
    // The clock the window reads.
    QDateTime now{QDate(2003, 12, 9), QTime(21, 4, 17)};
    // The real time the window measures spans on; moved with now where time passes.
    UptimeClock::time_point uptime{std::chrono::hours(100)};
    QString mailFailure;  // when set, every mail fails with this message
    bool mailFailsForGood = false; // the failure is a permanent one (a 5xx reply)
    int mailAttempts = 0;
    bool chimeSounds = true; // false: no audio device, the chime plays nothing
};

class CountingChime : public Chime {
public:
    explicit CountingChime(Observed& observed)
        : observed_(observed) {}
    void play() override {
        if (!observed_.chimeFailure.isEmpty())
            throw TavikError(observed_.chimeFailure);
        ++observed_.chimes;
    }
    bool sounds() const override { return observed_.chimeSounds; }

private:
    Observed& observed_;
};

class RecordingMailer : public Mailer {
public:
    explicit RecordingMailer(Observed& observed)
        : observed_(observed) {}
    // Answers on the next turn of the event loop, as a relay would.
    void send(const MailMessage& message, Done done) override {
        ++observed_.mailAttempts;
        Result result;
        if (!observed_.mailFailure.isEmpty()) {
            result = {observed_.mailFailsForGood ? Outcome::Permanent : Outcome::Temporary,
                      observed_.mailFailure};
        } else {
            const QByteArray subject = message.data.mid(message.data.indexOf("Subject: ") + 9);
            observed_.mailedTo.append(QString::fromUtf8(subject.left(subject.indexOf("\r\n"))));
            const QByteArray body = message.data.mid(message.data.indexOf("\r\n\r\n") + 4);
            observed_.mailBodies.append(QString::fromUtf8(body).trimmed());
        }
        QMetaObject::invokeMethod(
            &context_, [done, result] { done(result); }, Qt::QueuedConnection);
    }

private:
    Observed& observed_;
    QObject context_;
};

class RecordingNotifier : public ArrivalNotifier {
public:
    explicit RecordingNotifier(Observed& observed)
        : observed_(observed) {}
    void notify(const QStringList& friends, const QString&, bool ownSound,
                Urgency urgency) override {
        observed_.notices.append(friends.join(QStringLiteral(", ")));
        observed_.noticesOwnSound.append(ownSound);
        observed_.noticesUrgency.append(urgency);
    }
    void show(const Notice& notice) override { observed_.otherNotices.append(notice); }

private:
    Observed& observed_;
};

// Starts the program the first time, clicks "update" after, and waits until the server has had
// that poll and the program has handled it.
inline bool pollAndWait(TavikCore& tavik, const HttpServer& server) {
    const qsizetype before = server.requests().size();
    if (before == 0)
        tavik.start();
    else
        tavik.window()->Button1->click();
    return QTest::qWaitFor([&] { return server.requests().size() > before && !tavik.polling(); },
                           30000);
}

inline TavikServices testServices(Observed& observed, const QDir& dir, const QUrl& chatPage,
                                  const QString& loginName = QStringLiteral("anna")) {
    TavikServices services;
    services.chatPageUrl = chatPage;
    services.credit = QStringLiteral("test credit");
    services.workDir = dir;
    services.loginUserName = [loginName] { return loginName; };
    services.now = [&observed] { return observed.now; };
    services.uptime = [&observed] { return observed.uptime; };
    services.chime = std::make_unique<CountingChime>(observed);
    services.mailer = std::make_unique<RecordingMailer>(observed);
    services.notifier = std::make_unique<RecordingNotifier>(observed);
    services.mail.senderPrefix = QStringLiteral("notice-");
    services.mail.domain = QStringLiteral("example.org");
    services.mail.recipient = QStringLiteral("arrivals@example.org");
    services.quit = [&observed] { ++observed.quits; };
    services.startMove = [&observed] { ++observed.moves; };
    return services;
}
