// The user's two rules for a friend's arrivals, "Mute" and "Tell me even when quiet", held by the
// name as the page is searched for it (lower-cased): roster entries that differ only in case
// share them.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class FriendRules {
public:
    enum class Rule { Mute, TellWhenQuiet };
    struct Rules {
        bool mute = false;
        bool tellWhenQuiet = false;
        friend bool operator==(const Rules&, const Rules&) = default;
    };

    // The rules of the friend of this name, in any case.
    Rules of(const QString& name) const;
    // Returns whether the rule changed.
    bool set(const QString& name, Rule rule, bool on);
    // Drops the rules of every name not among `names` (in any case); returns whether any went.
    bool keepOnly(const QStringList& names);
    bool isEmpty() const { return rules_.isEmpty(); }

    // The lines of the rules file: a comment saying what they are, then one rule a line,
    // "mute <name>" or "tell-when-quiet <name>", the name lower-cased, in the names' order.
    QStringList lines() const;
    // Read from such lines; blank lines and lines beginning with "#" say nothing. Throws
    // TavikError for a line that is not a rule.
    static FriendRules fromLines(const QStringList& lines);

    friend bool operator==(const FriendRules&, const FriendRules&) = default;

private:
    QMap<QString, Rules> rules_;
};
