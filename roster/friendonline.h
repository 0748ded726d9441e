// A friend of the roster whom a poll found online, with their names and rules resolved once for
// everyone who shows, records or announces them.
#pragma once

#include <QString>

struct FriendOnline {
    // Tells apart two friends of the same name.
    qsizetype index = -1;
    // As the roster holds it (the history, the mail) and as the window shows it (the notice).
    QString name;
    QString shownName;
    // Was "off" before this poll.
    bool arrived = false;
    // The friend's rules when the poll was read: never chimed or told of; chimed and told of
    // even while quiet. Muted wins where both are set.
    bool muted = false;
    bool throughQuiet = false;
};
