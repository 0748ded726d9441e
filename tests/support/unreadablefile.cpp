#include "unreadablefile.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
// The thread's capabilities, without libcap: capset() changes the calling thread only.
bool setDacCapabilities(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if (on)
        data[0].effective |= bits & data[0].permitted;
    else
        data[0].effective &= ~bits;
    return syscall(SYS_capset, &header, data) == 0;
}
#endif

} // namespace

UnreadableFile::UnreadableFile(QString path)
    : path_(std::move(path)) {
    QFile::setPermissions(path_, {});
#ifndef Q_OS_WIN
    if (geteuid() == 0)
        capabilitiesDropped_ = setDacCapabilities(false);
#endif
}

UnreadableFile::~UnreadableFile() {
#ifndef Q_OS_WIN
    if (capabilitiesDropped_)
        setDacCapabilities(true);
#endif
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
}
