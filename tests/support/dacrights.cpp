/*
 * Switches capabilities in the thread's effective set only; the permitted set stays as it was,
 * which is what lets a later call switch them back on.
 */
#include "dacrights.h"

#include <QtGlobal>

#ifndef Q_OS_WIN
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

bool setDacRights(DacRights rights, bool on) {
#ifdef Q_OS_WIN
    Q_UNUSED(rights);
    Q_UNUSED(on);
    return false;
#else
    if (geteuid() != 0)
        return false;
    // Without libcap: capset() changes the calling thread only, and threads started later copy it.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the call fills two 32-bit halves; both rights lie in the first.
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    unsigned bits = 1u << CAP_DAC_OVERRIDE;
    // With Write alone this right stays, so root still reads past permissions.
    if (rights == DacRights::ReadAndWrite)
        bits |= 1u << CAP_DAC_READ_SEARCH;
    // The kernel refuses an effective right that is not permitted, hence the mask.
    if (on)
        data[0].effective |= bits & data[0].permitted;
    else
        data[0].effective &= ~bits;
    return syscall(SYS_capset, &header, data) == 0;
#endif
}
