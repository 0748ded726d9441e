#include "base/uptimeclock.h"

#include <windows.h>

UptimeClock::time_point UptimeClock::now() noexcept {
    // The tick count counts sleep and hibernation, unlike QueryUnbiasedInterruptTime, and is
    // not moved by changes of the system time.
    return time_point(duration(static_cast<rep>(GetTickCount64())));
}
