// What one successful poll changed in the history, as the file is told it.
#pragma once

#include <QStringList>

struct PollChanges {
    // The poll's time, milliseconds since 1970 (UTC).
    qint64 at = 0;
    // Every stretch still open ended at the poll before (a failed poll or a long gap came
    // between), before anything else of this poll.
    bool closeAll = false;
    // Friends no longer seen: their stretch ends at the poll before.
    QStringList left;
    // Friends seen anew: a stretch starts at this poll.
    QStringList arrived;
};
