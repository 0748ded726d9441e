/*
 * Asks the operating system for the current account, with one implementation for Windows and one
 * for other systems.
 */
#include "base/loginusername.h"

#ifdef Q_OS_WIN

#include <windows.h>

#include <lmcons.h>

QString LoginUserName() {
    wchar_t buffer[UNLEN + 1] = {};
    DWORD size = UNLEN + 1;
    if (!GetUserNameW(buffer, &size) || size == 0)
        return {};
    // The size counts the terminating null.
    return QString::fromWCharArray(buffer, static_cast<qsizetype>(size) - 1);
}

#else

#include <pwd.h>
#include <unistd.h>

#include <vector>

QString LoginUserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() gives -1 where there is no fixed limit; 16384 bytes then serve.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // An account without an entry returns 0 but leaves found null, so both are tested.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

#endif
