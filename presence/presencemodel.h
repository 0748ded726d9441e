// The roster with each friend's state, as one poll after another finds it: the one place that
// sets a friend "on" or "off", and that turns a poll into what every part shows or does with it.
#pragma once

#include "roster/roster.h"

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class RoomReading;

// A friend of the roster whom a poll found online.
struct FriendOnline {
    // Tells apart two friends of the same name.
    qsizetype index = -1;
    // As the roster holds it (the history, the mail) and as the window shows it.
    QString name;
    QString shownName;
    // Was "off" before this poll.
    bool arrived = false;
};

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

    // Reads the friends file, or makes it with the two first friends. Throws TavikError; the
    // friends read before a failure stay.
    void load();
    // Writes every friend to the file; a failure leaves the old file whole. Throws TavikError.
    void save();
    // A friend more, "off"; not written until saved.
    void addFriend(const QString& name);

    const Roster& roster() const { return roster_; }
    // The names as the page is searched for them.
    QStringList lowerNames() const;
    // The friends "on" now, shown as the window shows them, in roster order.
    QStringList shownNamesOnline() const;

    // Sets every friend "on" or "off" from a page read at `when` for the roster's names as they
    // were then (friends added since are looked up here); emits updated().
    void apply(const RoomReading& room, const QDateTime& when);

Q_SIGNALS:
    void updated(const PresenceUpdate& update);
    // A friend was added.
    void rosterChanged();

private:
    QDir dir_;
    Roster roster_;
};
