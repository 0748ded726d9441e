// One stretch of a friend online: from the first poll that saw them to the last one.
#pragma once

#include <QDateTime>

struct Stretch {
    // Milliseconds since 1970 (UTC), as the file keeps them; a stretch seen by one poll only has
    // first == last.
    qint64 first = 0;
    qint64 last = 0;
    // Seen by the latest poll, so still going on.
    bool open = false;

    QDateTime firstTime() const { return QDateTime::fromMSecsSinceEpoch(first); }
    QDateTime lastTime() const { return QDateTime::fromMSecsSinceEpoch(last); }
    friend bool operator==(const Stretch&, const Stretch&) = default;
};
