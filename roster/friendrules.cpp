/*
 * Keeps the rules in a map from lower-cased name to two flags, and turns them into lines of text
 * and back. A name with neither flag set has no entry, so comparing two objects or asking whether
 * one is empty depends only on rules that are on.
 */
#include "roster/friendrules.h"

#include "base/tavikerror.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Both lines() and fromLines() use these words; a file written with another spelling would be
// refused on reading.
const QString MuteWord = u"mute"_s;
const QString TellWhenQuietWord = u"tell-when-quiet"_s;

} // namespace

FriendRules::Rules FriendRules::of(const QString& name) const {
    return rules_.value(name.toLower());
}

bool FriendRules::set(const QString& name, Rule rule, bool on) {
    const QString key = name.toLower();
    Rules rules = rules_.value(key);
    const Rules before = rules;
    (rule == Rule::Mute ? rules.mute : rules.tellWhenQuiet) = on;
    if (rules == before)
        return false;
    if (rules == Rules())
        rules_.remove(key);
    else
        rules_.insert(key, rules);
    return true;
}

// An empty list of names drops every rule.
bool FriendRules::keepOnly(const QStringList& names) {
    QSet<QString> kept;
    for (const QString& name : names)
        kept.insert(name.toLower());
    return rules_.removeIf([&kept](const auto& rule) { return !kept.contains(rule.key()); }) > 0;
}

QStringList FriendRules::lines() const {
    QStringList lines{u"# tavik's rules per friend, one a line: \"mute <name>\" or "_s
                      u"\"tell-when-quiet <name>\", the name in lower case"_s};
    // A friend with both rules gets two lines, which fromLines() joins again under the one name.
    for (auto it = rules_.cbegin(); it != rules_.cend(); ++it) {
        if (it->mute)
            lines.append(MuteWord + u' ' + it.key());
        if (it->tellWhenQuiet)
            lines.append(TellWhenQuietWord + u' ' + it.key());
    }
    return lines;
}

FriendRules FriendRules::fromLines(const QStringList& lines) {
    FriendRules rules;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        // The name is all after the first space, spaces and all; a name's empty rule may have
        // lost its space to an editor.
        const qsizetype space = line.indexOf(u' ');
        // "mute ann lee" gives the word "mute" and the name "ann lee". A line that begins with a
        // space gives an empty word and is refused.
        const QString word = space < 0 ? line : line.first(space);
        const QString name = space < 0 ? QString() : line.sliced(space + 1);
        if (word == MuteWord)
            rules.set(name, Rule::Mute, true);
        else if (word == TellWhenQuietWord)
            rules.set(name, Rule::TellWhenQuiet, true);
        else
            throw TavikError(u"line %1 is not a rule"_s.arg(i + 1));
    }
    return rules;
}
