#include "history/historysnapshot.h"

#include <algorithm>

QList<Stretch> HistorySnapshot::stretchesSince(const QString& name, qint64 since) const {
    const auto found = stretches_.constFind(name);
    if (found == stretches_.cend())
        return {};
    const QList<Stretch>& all = *found;
    // Stretches follow each other, so their ends rise; only the last one may be open.
    qsizetype from = all.size();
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
    if (lastPoll_ != 0 && (at < lastPoll_ || at - lastPoll_ > MaxPollGapMs))
        cut();
    PollChanges changes;
    changes.at = at;
    changes.closeAll = std::exchange(cutUnwritten_, false);

    const QSet<QString> seen(online.cbegin(), online.cend());
    for (const QString& name : std::as_const(open_))
        if (!seen.contains(name))
            changes.left.append(name);
    // The file does not care for the order; a test or a reader of the file might.
    changes.left.sort();
    for (const QString& name : std::as_const(changes.left)) {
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
        while (old < stretches.size() && stretches[old].last < at - RecentMs)
            ++old;
        stretches.remove(0, old);
        stretches.append({at, at, true});
        arrivals_.append({name, at});
    }
    lastPoll_ = at;
    trimArrivals();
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
    Stretch& stretch = stretches_[name].last();
    stretch.open = false;
    stretch.last = lastPoll_;
}

void HistorySnapshot::addStored(const QString& name, const Stretch& stretch) {
    stretches_[name].append(stretch);
    arrivals_.append({name, stretch.first});
    // The file's rows come in any order of friends: sorted and cut now and then, so a long
    // history is never held whole.
    if (arrivals_.size() >= 8 * ArrivalsKept)
        trimArrivals();
}

void HistorySnapshot::takeEarlier(HistorySnapshot earlier) {
    QHash<QString, QList<Stretch>> merged = std::move(earlier.stretches_);
    for (auto it = stretches_.cbegin(); it != stretches_.cend(); ++it)
        merged[it.key()].append(it.value());
    stretches_ = std::move(merged);
    earlier.trimArrivals();
    earlier.arrivals_.append(arrivals_);
    arrivals_ = std::move(earlier.arrivals_);
    trimArrivals();
    complete_ = true;
}

void HistorySnapshot::trimArrivals() {
    if (!std::is_sorted(arrivals_.cbegin(), arrivals_.cend(),
                        [](const Arrival& a, const Arrival& b) { return a.at < b.at; }))
        std::stable_sort(arrivals_.begin(), arrivals_.end(),
                         [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
    if (arrivals_.size() > ArrivalsKept)
        arrivals_.remove(0, arrivals_.size() - ArrivalsKept);
}
