// The roster with each friend's state, as one poll after another finds it: the one place that
// sets a friend "on" or "off", and that turns a poll into what every part shows or does with it.
#pragma once

#include "roster/friendrules.h"
#include "roster/friendonline.h"
#include "roster/roster.h"

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class RoomReading;

// One successful poll, with every name resolved once for all who use it.
struct PresenceUpdate {
    QDateTime when;
    // The poll's time as the window shows it.
    QString stamp;
    // Everyone online, and the list of them as the window shows it (RoomReading::list()).
    qsizetype count = 0;
    QString list;
    bool listComplete = true;
    // One line per entry holding a friend's name, in roster order, then page order; at most
    // RoomReading::MatchesKept of the lineCount there are.
    QStringList friendLines;
    qsizetype lineCount = 0;
    // In roster order.
    QList<FriendOnline> online;

    QList<FriendOnline> arrivals() const;
    QStringList names() const;
    QStringList shownNames() const;
};

class PresenceModel : public QObject {
    Q_OBJECT
public:
    // The friends file lies in `dir`.
    explicit PresenceModel(QDir dir, QObject* parent = nullptr);

    // Reads the rules file and the friends file, or makes the friends file with the two first
    // friends. Throws TavikError for the friends file; the friends read before a failure stay.
    // A rules file that cannot be read is told through rulesFailed() and holds no rules; it is
    // left as it is until a rule is set. Once the friends file was read whole, the rules of
    // names no longer in it are dropped.
    void load();
    // Writes every friend to the file; a failure leaves the old file whole. Throws TavikError.
    // Then drops the rules of names not in it.
    void save();
    // A friend more, "off"; not written until saved.
    void addFriend(const QString& name);

    const Roster& roster() const { return roster_; }
    // The names as the page is searched for them: the same list, data and all, until the roster
    // changes.
    QStringList lowerNames() const { return lowerNames_; }
    // The friends "on" now, shown as the window shows them, in roster order.
    QStringList shownNamesOnline() const;

    const FriendRules& rules() const { return rules_; }
    // Sets or clears a rule of the friend of this name, and so of every friend of the same name
    // in any case. It holds at once and is written to the rules file, whole; a failure to write
    // is told through rulesFailed(), and the rule holds for this run.
    void setRule(const QString& name, FriendRules::Rule rule, bool on);

    // Sets every friend "on" or "off" from a page read at `when` for the roster's names as they
    // were then (friends added since are looked up here); emits updated().
    void apply(const RoomReading& room, const QDateTime& when);

Q_SIGNALS:
    void updated(const PresenceUpdate& update);
    // A friend was added.
    void rosterChanged();
    // A rule was set or cleared, or the rules were read or dropped.
    void rulesChanged();
    // The rules file could not be read or written; the message names it.
    void rulesFailed(const QString& message);

private:
    // Makes the lower-cased names again and says that the roster changed.
    void rosterEdited();
    void writeRules();
    // Drops the rules of names no longer in the roster, and writes the file when any went.
    void dropRulesOfGoneFriends();

    QDir dir_;
    Roster roster_;
    // The roster's names lower-cased, made again at each change of the roster.
    QStringList lowerNames_;
    FriendRules rules_;
};
