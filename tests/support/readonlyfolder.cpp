#include "readonlyfolder.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
// The thread's capabilities, without libcap: capset() changes the calling thread only, and
// threads started later copy them.
bool setDacOverride(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned bit = 1u << CAP_DAC_OVERRIDE;
    if (on)
        data[0].effective |= bit & data[0].permitted;
    else
        data[0].effective &= ~bit;
    return syscall(SYS_capset, &header, data) == 0;
}
#endif

} // namespace

ReadOnlyFolder::ReadOnlyFolder(QString path)
    : path_(std::move(path)) {
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                     QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
#ifndef Q_OS_WIN
    if (geteuid() == 0)
        capabilityDropped_ = setDacOverride(false);
#endif
}

ReadOnlyFolder::~ReadOnlyFolder() {
#ifndef Q_OS_WIN
    if (capabilityDropped_)
        setDacOverride(true);
#endif
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
