// A clock for spans of real time: it goes on while the machine sleeps and does not follow
// changes of the wall clock, the time zone or daylight saving time.
#pragma once

#include <chrono>

struct UptimeClock {
    using duration = std::chrono::milliseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<UptimeClock>;
    static constexpr bool is_steady = true;

    // The time since the machine started, sleep included: CLOCK_BOOTTIME on Linux, the tick
    // count on Windows.
    static time_point now() noexcept;
};
