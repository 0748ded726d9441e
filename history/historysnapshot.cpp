/*
 * Turns successive polls into per-friend stretches and a list of arrivals, and answers queries
 * from both. recordPoll compares the names online with open_, closes and opens stretches, and
 * hands back the difference for the file. An open stretch has no end of its own: readers fill it
 * in from lastPoll_, which recordPoll moves on after closing what ended. A snapshot filled through
 * addStored is joined to the running one by takeEarlier, which also puts its arrivals in order.
 */
#include "history/historysnapshot.h"

#include <algorithm>
#include <limits>

QList<Stretch> HistorySnapshot::stretchesSince(const QString& name, qint64 since) const {
    const auto found = stretches_.constFind(name);
    if (found == stretches_.cend())
        return {};
    const QList<Stretch>& all = *found;
    // Stretches follow each other, so their ends rise; only the last one may be open.
    qsizetype from = all.size();
    // Walks back from the newest: with ends 10, 20 and 30 and `since` 20, from stops at 1 and the
    // last two are returned.
    while (from > 0 && (all[from - 1].open ? lastPoll_ : all[from - 1].last) >= since)
        --from;
    QList<Stretch> recent = all.mid(from);
    if (!recent.isEmpty() && recent.last().open)
        recent.last().last = lastPoll_;
    return recent;
}

std::optional<Stretch> HistorySnapshot::latest(const QString& name) const {
    const auto found = stretches_.constFind(name);
    if (found == stretches_.cend() || found->isEmpty())
        return std::nullopt;
    Stretch stretch = found->last();
    if (stretch.open)
        stretch.last = lastPoll_;
    return stretch;
}

QList<HistorySnapshot::Arrival> HistorySnapshot::latestArrivals() const {
    QList<Arrival> newest;
    const qsizetype count = std::min(arrivals_.size(), ArrivalsKept);
    newest.reserve(count);
    for (qsizetype i = arrivals_.size() - 1; i >= arrivals_.size() - count; --i)
        newest.append(arrivals_[i]);
    return newest;
}

PollChanges HistorySnapshot::recordPoll(qint64 at, const QStringList& online) {
    PollChanges changes;
    changes.at = at;
    behind_ = behind_ || at < lastPoll_;
    // With the latest poll at 1000, a poll at 900 sets behind_ and one at 1000 is still refused.
    // One at 1001 gets through and starts everyone online anew, as the cut emptied open_.
    if (lastPoll_ != 0 && at <= lastPoll_ && behind_) {
        cut();
        changes.closeAll = std::exchange(cutUnwritten_, false);
        return changes;
    }
    behind_ = false;
    if (lastPoll_ != 0 && at - lastPoll_ > MaxPollGapMs)
        cut();
    // Tells of a cut made just above or by a failed poll since the last call, and tells it once.
    changes.closeAll = std::exchange(cutUnwritten_, false);

    const QSet<QString> seen(online.cbegin(), online.cend());
    for (const QString& name : std::as_const(open_))
        if (!seen.contains(name))
            changes.left.append(name);
    // The file does not care for the order; a test or a reader of the file might.
    changes.left.sort();
    for (const QString& name : std::as_const(changes.left)) {
        // lastPoll_ is still the previous poll here, the last one that saw this friend.
        closeStretch(name);
        open_.remove(name);
    }

    for (const QString& name : online) {
        if (name.isEmpty() || open_.contains(name))
            continue;
        open_.insert(name);
        changes.arrived.append(name);
        QList<Stretch>& stretches = stretches_[name];
        // What is older than the days kept goes, as the friend's stretches grow.
        qsizetype old = 0;
        // Even the friend's latest stretch may go, unlike in forget: the one appended below takes
        // its place.
        while (old < stretches.size() && stretches[old].last < at - RecentMs)
            ++old;
        stretches.remove(0, old);
        stretches.append({at, at, true});
        arrivals_.append({name, at});
        expiresAt(at);
    }
    lastPoll_ = at;
    if (!complete_) {
        // Held apart from earlyPolls_, which loses its oldest entries once full.
        if (firstPoll_ == 0)
            firstPoll_ = at;
        if (earlyPolls_.size() >= EarlyPollsKept)
            earlyPolls_.removeFirst();
        earlyPolls_.append(at);
    }
    trimArrivals();
    if (at >= nextExpiry_)
        forget(at);
    return changes;
}

void HistorySnapshot::cut() {
    for (const QString& name : std::as_const(open_))
        closeStretch(name);
    if (!open_.isEmpty())
        cutUnwritten_ = true;
    open_.clear();
}

void HistorySnapshot::closeStretch(const QString& name) {
    // The friend must have a stretch, as last() needs one; callers take the name out of open_
    // themselves.
    Stretch& stretch = stretches_[name].last();
    stretch.open = false;
    stretch.last = lastPoll_;
    expiresAt(stretch.last);
}

void HistorySnapshot::addStored(const QString& name, const Stretch& stretch) {
    stretches_[name].append(stretch);
    arrivals_.append({name, stretch.first});
    // The start is the arrival's time and comes before the end, so this one deadline covers both.
    expiresAt(stretch.first);
    // The file's rows come in any order of friends: sorted and cut now and then, so a long
    // history is never held whole.
    if (arrivals_.size() >= 8 * ArrivalsKept)
        trimArrivals();
}

void HistorySnapshot::takeEarlier(HistorySnapshot earlier) {
    const qint64 fileLast = earlier.lastPoll_;
    // Comes before lastPoll_ is raised: placeAfter takes it as the end of this run's open
    // stretches.
    if (firstPoll_ != 0 && firstPoll_ <= fileLast)
        placeAfter(fileLast);
    nextExpiry_ = std::min(nextExpiry_, earlier.nextExpiry_);
    lastPoll_ = std::max(lastPoll_, fileLast);
    earlyPolls_ = {};
    QHash<QString, QList<Stretch>> merged = std::move(earlier.stretches_);
    // The file's stretches go in front, so an open one stays last in its list, where the readers
    // look for it.
    for (auto it = stretches_.cbegin(); it != stretches_.cend(); ++it)
        merged[it.key()].append(it.value());
    stretches_ = std::move(merged);
    earlier.trimArrivals();
    earlier.arrivals_.append(arrivals_);
    arrivals_ = std::move(earlier.arrivals_);
    trimArrivals();
    complete_ = true;
}

void HistorySnapshot::placeAfter(qint64 fileLast) {
    // Every poll between this run's first and its latest was recorded here (the oldest of a long
    // run aside): a stretch going on past the file's latest poll was seen by the first poll
    // after it.
    const auto after = std::upper_bound(earlyPolls_.cbegin(), earlyPolls_.cend(), fileLast);
    // With polls at 100, 160 and 220 and fileLast 150 this is 160: a stretch from 100 to 220
    // becomes 160 to 220, and one that ended at 100 is dropped.
    const qint64 firstAfter = after != earlyPolls_.cend() ? *after : lastPoll_;
    QList<Arrival> arrivals;
    for (auto it = stretches_.begin(); it != stretches_.end();) {
        QList<Stretch> kept;
        for (Stretch stretch : std::as_const(*it)) {
            if ((stretch.open ? lastPoll_ : stretch.last) <= fileLast)
                continue;
            if (stretch.first <= fileLast) {
                stretch.first = firstAfter;
                if (stretch.open)
                    stretch.last = firstAfter;
            }
            kept.append(stretch);
            arrivals.append({it.key(), stretch.first});
        }
        if (kept.isEmpty()) {
            it = stretches_.erase(it);
        } else {
            *it = std::move(kept);
            ++it;
        }
    }
    // Gathered in hash order; takeEarlier sorts them after joining.
    arrivals_ = std::move(arrivals);
    // No stretch is left in this case, and a name still in open_ would send closeStretch to an
    // empty list.
    if (lastPoll_ <= fileLast)
        open_.clear();
}

void HistorySnapshot::forget(qint64 at) {
    const qint64 recent = at - RecentMs;
    const qint64 kept = at - KeptMs;
    // Worked out afresh from what stays; an open stretch adds no deadline until it closes.
    nextExpiry_ = std::numeric_limits<qint64>::max();
    for (auto it = stretches_.begin(); it != stretches_.end();) {
        QList<Stretch>& all = *it;
        if (all.isEmpty() || (!all.last().open && all.last().last < kept)) {
            it = stretches_.erase(it);
            continue;
        }
        qsizetype old = 0;
        // Stops short of the latest: at day 100, ends on days 50 and 80 are both past the 8 recent
        // days, yet only the first goes.
        while (old + 1 < all.size() && all[old].last < recent)
            ++old;
        if (old > 0)
            all.remove(0, old);
        if (!all.last().open)
            expiresAt(all.last().last);
        ++it;
    }
    arrivals_.removeIf([kept](const Arrival& arrival) { return arrival.at < kept; });
    if (!arrivals_.isEmpty())
        expiresAt(arrivals_.first().at);
}

void HistorySnapshot::expiresAt(qint64 end) {
    // Only ever lowers the deadline, so it may come early; forget then finds nothing to drop and
    // sets a later one.
    nextExpiry_ = std::min(nextExpiry_, end + KeptMs);
}

void HistorySnapshot::trimArrivals() {
    // The check reads through const iterators, so a list already in order is not detached from its
    // copies by sorting.
    if (!std::is_sorted(arrivals_.cbegin(), arrivals_.cend(),
                        [](const Arrival& a, const Arrival& b) { return a.at < b.at; }))
        std::stable_sort(arrivals_.begin(), arrivals_.end(),
                         [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
    if (arrivals_.size() > ArrivalsKept)
        arrivals_.remove(0, arrivals_.size() - ArrivalsKept);
}
