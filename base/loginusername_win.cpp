/*
 * Asks Windows for the account name, with room for the longest name and its null.
 */
#include "base/loginusername.h"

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
