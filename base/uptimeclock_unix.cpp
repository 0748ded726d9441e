#include "base/uptimeclock.h"

#include <time.h>

UptimeClock::time_point UptimeClock::now() noexcept {
    // CLOCK_MONOTONIC, which steady_clock reads, stands still while the machine is suspended.
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return time_point(std::chrono::duration_cast<duration>(std::chrono::seconds(now.tv_sec) +
                                                           std::chrono::nanoseconds(now.tv_nsec)));
}
