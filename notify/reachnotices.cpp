/*
 * Turns the results of single polls into at most one notice per outage and one when the chat is
 * back. A run of failures is told once it reaches FailuresTold, and its end only if its start was
 * told. While mayTell() says no, either notice stays due and is tried again at a later poll.
 */
#include "notify/reachnotices.h"

#include "notify/arrivalnotifier.h"

using namespace Qt::StringLiterals;

namespace {

// As the tray shows times.
QString shortTime(const QDateTime& at) {
    return at.toLocalTime().toString(u"HH:mm"_s);
}

} // namespace

ReachNotices::ReachNotices(WallClock now)
    : now_(orSystemClock(std::move(now))) {}

QString ReachNotices::outageSummary(const QDateTime& since) {
    return u"Cannot reach the chat since "_s + shortTime(since);
}

bool ReachNotices::mayTell() const {
    return notifier_ && !(quiet_ && quiet_());
}

// Uses notifier_ unchecked, so callers must have had a yes from mayTell() first.
void ReachNotices::tell(const QString& summary, const QString& body, const QString& category) {
    ArrivalNotifier::Notice notice;
    notice.summary = summary;
    notice.body = body;
    notice.click = ArrivalNotifier::Click::ShowWindow;
    notice.category = category;
    notifier_->show(notice);
}

void ReachNotices::pollFailed(const QString& reason) {
    if (failures_ == 0)
        since_ = now_();
    // Capped at the threshold, so a long outage cannot overflow the count.
    failures_ = std::min(failures_ + 1, FailuresTold);
    if (failures_ < FailuresTold || outageTold_ || !mayTell())
        return;
    outageTold_ = true;
    // News of this outage stands in for the end of an earlier one not yet told.
    backOwed_ = false;
    tell(outageSummary(since_), reason, u"network.error"_s);
}

void ReachNotices::pollSucceeded() {
    if (failures_ > 0 && outageTold_) {
        // The times are copied because a new outage would overwrite since_ while this notice is
        // still owed.
        backOwed_ = true;
        backFrom_ = since_;
        backAt_ = now_();
    }
    failures_ = 0;
    outageTold_ = false;
    if (!backOwed_ || !mayTell())
        return;
    backOwed_ = false;
    tell(u"The chat is back"_s,
         u"Out of reach from "_s + shortTime(backFrom_) + u" to "_s + shortTime(backAt_),
         u"network.connected"_s);
}
