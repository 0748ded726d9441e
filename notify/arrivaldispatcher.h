// Everything an arrival sets off: the chime and the desktop notice at once, and for the owner's
// account one mail per arrival, sent in the background in arrival order. The friends' rules
// decide who is chimed and told of.
#pragma once

#include "notify/mailer.h"
#include "notify/mailmessage.h"
#include "roster/friendonline.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

class ArrivalNotifier;
class Chime;

class ArrivalDispatcher : public QObject {
    Q_OBJECT
public:
    ArrivalDispatcher(Chime* chime, Mailer* mailer, MailSettings mail, QObject* parent = nullptr);

    // The notifier may come later (the tray's, once there is a tray) or not at all.
    void setNotifier(ArrivalNotifier* notifier) { notifier_ = notifier; }
    // While it answers true, arrivals are neither chimed nor shown, but for friends told of even
    // while quiet; mails still go.
    void setQuiet(std::function<bool()> quiet) { quiet_ = std::move(quiet); }

    // One poll's arrivals, in roster order, seen at `when` (`stamp` as the window shows it).
    // The chime (once) and the notice come now, for the arrivals that are neither muted nor held
    // back by quiet; the notice is critical when it names a friend told of even while quiet. For
    // the owner (`sender` is the user name) each arrival, muted or not, owes a mail, unless its
    // friend owes one already. Mails owed from earlier polls are tried again. Returns what failed
    // now; mail failures come later through mailFailed.
    QStringList dispatch(const QList<FriendOnline>& arrivals, const QDateTime& when,
                         const QString& stamp, bool owner, const QString& sender);

    // Mails not yet taken by the relay, the one under way included.
    qsizetype mailsOwed() const { return owed_.size(); }
    bool mailUnderWay() const { return sending_; }

Q_SIGNALS:
    // A temporary failure is tried again at the next poll; a permanent one is given up.
    void mailFailed(const QString& reason, Mailer::Outcome outcome);

private:
    struct OwedMail {
        qsizetype friendIndex;
        MailMessage message;
    };
    void sendNext();

    Chime* chime_;
    ArrivalNotifier* notifier_ = nullptr;
    Mailer* mailer_;
    MailSettings mail_;
    std::function<bool()> quiet_;
    QList<OwedMail> owed_;
    bool sending_ = false;
    // After a temporary failure the queue rests until the next poll.
    bool resting_ = false;
};
