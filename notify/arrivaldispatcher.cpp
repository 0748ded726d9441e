/*
 * Sends each poll's arrivals two ways: a chime and a notice at once, for the friends whose rules
 * allow it, and mails through a queue that outlives the call. The queue sends one mail at a time,
 * each answer starting the next, until it is empty or a temporary failure makes it rest. Only
 * another dispatch() ends that rest, so it has to be called for polls without arrivals too.
 */
#include "notify/arrivaldispatcher.h"

#include "base/tavikerror.h"
#include "notify/arrivalnotifier.h"
#include "notify/chime.h"

#include <algorithm>

using namespace Qt::StringLiterals;

ArrivalDispatcher::ArrivalDispatcher(Chime* chime, Mailer* mailer, MailSettings mail,
                                     QObject* parent)
    : QObject(parent)
    , chime_(chime)
    , mailer_(mailer)
    , mail_(std::move(mail)) {}

QStringList ArrivalDispatcher::dispatch(const QList<FriendOnline>& arrivals, const QDateTime& when,
                                        const QString& stamp, bool owner, const QString& sender) {
    QStringList failures;
    const bool quiet = !arrivals.isEmpty() && quiet_ && quiet_();
    QStringList told;
    bool critical = false;
    for (const FriendOnline& arrival : arrivals) {
        if (arrival.muted || (quiet && !arrival.throughQuiet))
            continue;
        told.append(arrival.shownName);
        // Critical outside quiet too: a desktop's do-not-disturb that tavik cannot see (GNOME's)
        // would hold the notice back otherwise.
        critical = critical || arrival.throughQuiet;
    }
    if (!told.isEmpty()) {
        // The notice goes at once: whether the chime sounds is what the last one found.
        bool chimed = false;
        // If play() throws, `chimed` stays false and the notice does not claim a sound of its own.
        if (chime_)
            attempt([&] {
                chime_->play();
                chimed = chime_->sounds();
            }, failures);
        const auto urgency =
            critical ? ArrivalNotifier::Urgency::Critical : ArrivalNotifier::Urgency::Normal;
        if (notifier_)
            attempt([&] { notifier_->notify(told, stamp, chimed, urgency); }, failures);
    }
    if (owner) {
        for (const FriendOnline& arrival : arrivals) {
            // The earliest arrival not yet mailed is the one the owner wants to hear of.
            const bool alreadyOwed =
                std::any_of(owed_.cbegin(), owed_.cend(), [&](const OwedMail& mail) {
                    // A friend who comes, goes and comes again before the first mail is taken gets
                    // one mail, with the first arrival's time.
                    return mail.friendIndex == arrival.index;
                });
            if (!alreadyOwed)
                owed_.append(
                    {arrival.index, arrivalNotice(mail_, sender, arrival.name, stamp, when)});
        }
    }
    // Emptying the queue here also keeps sendNext() from reaching a null mailer_.
    if (!owed_.isEmpty() && !mailer_) {
        owed_.clear();
        failures.append(u"Cannot send the arrival mail: no mail relay is set up"_s);
    }
    resting_ = false;
    sendNext();
    return failures;
}

void ArrivalDispatcher::sendNext() {
    if (sending_ || resting_ || owed_.isEmpty())
        return;
    // Set before send(), so an answer given within that call is not overwritten afterwards.
    sending_ = true;
    mailer_->send(owed_.first().message, [this](const Mailer::Result& result) {
        sending_ = false;
        // The mail stays at the head of the queue, so the next try keeps the arrival order.
        if (result.outcome == Mailer::Outcome::Temporary) {
            resting_ = true;
            Q_EMIT mailFailed(result.reason, result.outcome);
            return;
        }
        // Still the mail that was sent: new ones only join at the end while it is under way.
        owed_.removeFirst();
        if (result.outcome == Mailer::Outcome::Permanent)
            Q_EMIT mailFailed(result.reason, result.outcome);
        sendNext();
    });
}
