/*
 * Looks up the effective user's account entry, whose strings lie in the local buffer, so the name
 * is copied out before returning.
 */
#include "base/loginusername.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

QString LoginUserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}
