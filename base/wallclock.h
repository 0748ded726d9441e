// The wall clock, handed to whatever reads the time of day so that tests can set it.
#pragma once

#include <QDateTime>

#include <functional>

using WallClock = std::function<QDateTime()>;

// The clock given, or the system's where none is.
inline WallClock orSystemClock(WallClock clock) {
    if (clock)
        return clock;
    return [] { return QDateTime::currentDateTime(); };
}
