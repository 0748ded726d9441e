/*
 * Keeps the friends and their rules in step with their files in one folder, and turns each page
 * read into one PresenceUpdate. A change of the roster goes through rosterEdited(), which remakes
 * the lower-cased names to search for; apply() then pairs a reading's matches with the roster by
 * index. The states one poll leaves in the roster decide who counts as arrived in the next.
 */
#include "presence/presencemodel.h"

#include "base/tavikerror.h"
#include "presence/presencematch.h"
#include "presence/roomreading.h"
#include "roster/rosterfile.h"
#include "roster/rulesfile.h"

using namespace Qt::StringLiterals;

QList<FriendOnline> PresenceUpdate::arrivals() const {
    QList<FriendOnline> arrived;
    for (const FriendOnline& friendOnline : online)
        if (friendOnline.arrived)
            arrived.append(friendOnline);
    return arrived;
}

QStringList PresenceUpdate::names() const {
    QStringList names;
    names.reserve(online.size());
    for (const FriendOnline& friendOnline : online)
        names.append(friendOnline.name);
    return names;
}

QStringList PresenceUpdate::shownNames() const {
    QStringList names;
    names.reserve(online.size());
    for (const FriendOnline& friendOnline : online)
        names.append(friendOnline.shownName);
    return names;
}

PresenceModel::PresenceModel(QDir dir, QObject* parent)
    : QObject(parent)
    , dir_(std::move(dir)) {}

void PresenceModel::load() {
    try {
        rules_ = RulesFile::read(dir_);
    } catch (...) {
        // Not written over: the user may mend it by hand, until they set a rule here.
        rules_ = {};
        Q_EMIT rulesFailed(currentFailure() + u"; no friend's rules hold until one is set"_s);
    }
    Q_EMIT rulesChanged();
    RosterFile::loadOrCreate(roster_, dir_);
    rosterEdited();
    // Reached only when the friends file was read without a throw: after a partial read, the
    // friends missing from the roster would lose their rules, in the file too.
    dropRulesOfGoneFriends();
}

void PresenceModel::save() {
    RosterFile::save(roster_, dir_);
    dropRulesOfGoneFriends();
}

void PresenceModel::setRule(const QString& name, FriendRules::Rule rule, bool on) {
    if (!rules_.set(name, rule, on))
        return;
    Q_EMIT rulesChanged();
    writeRules();
}

void PresenceModel::dropRulesOfGoneFriends() {
    if (!rules_.keepOnly(roster_.names()))
        return;
    Q_EMIT rulesChanged();
    writeRules();
}

// A failed write is told by signal and not thrown, so save() does not fail over the rules once the
// friends are written.
void PresenceModel::writeRules() {
    try {
        RulesFile::write(rules_, dir_);
    } catch (...) {
        Q_EMIT rulesFailed(currentFailure());
    }
}

void PresenceModel::addFriend(const QString& name) {
    roster_.append(name);
    rosterEdited();
}

void PresenceModel::rosterEdited() {
    // Made once per roster: a poll that finds the same list as the last one (the same data, not
    // only equal) keeps its name finder without comparing the names.
    QStringList names;
    names.reserve(roster_.count());
    // The page is read lower-cased, so the names are too.
    for (const QString& name : roster_.names())
        names.append(name.toLower());
    lowerNames_ = std::move(names);
    Q_EMIT rosterChanged();
}

QStringList PresenceModel::shownNamesOnline() const {
    QStringList names;
    for (qsizetype i = 0; i < roster_.count(); ++i)
        if (roster_.state(i) == Roster::On)
            names.append(Presence::forDisplayLine(roster_.name(i)));
    return names;
}

void PresenceModel::apply(const RoomReading& room, const QDateTime& when) {
    PresenceUpdate update;
    update.when = when;
    update.stamp = Presence::forDisplayLine(Presence::timeStamp(when));
    update.count = room.count();
    update.list = room.list();
    update.listComplete = room.listComplete();
    for (qsizetype i = 0; i < roster_.count(); ++i) {
        // With 3 names read and 4 friends now, indexes 0 to 2 take the ready matches and index 3
        // is searched for here. This needs new friends to go at the roster's end, as addFriend()
        // puts them.
        const EntryMatches matches =
            i < room.namesRead() ? room.matches(i) : room.find(roster_.name(i).toLower());
        // Counts past the limit on lines: friends with 300 and 400 matches give a lineCount of 700
        // but 500 friendLines. An entry holding two friends' names counts for both.
        update.lineCount += matches.count;
        for (QStringView entry : matches.first) {
            if (update.friendLines.size() == RoomReading::MatchesKept)
                break;
            update.friendLines.append(Presence::forDisplayLine(entry));
        }
        if (matches.count == 0) {
            roster_.setState(i, Roster::Off);
            continue;
        }
        const QString& name = roster_.name(i);
        const FriendRules::Rules rules = rules_.of(name);
        // The old state must be read before setState() below turns it on, or nobody would ever
        // count as arrived.
        update.online.append({i, name, Presence::forDisplayLine(name),
                              roster_.state(i) == Roster::Off, rules.mute, rules.tellWhenQuiet});
        roster_.setState(i, Roster::On);
    }
    // Sent after the loop, so a listener that calls shownNamesOnline() gets this poll's states for
    // the whole roster.
    Q_EMIT updated(update);
}
