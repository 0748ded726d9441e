/*
 * Takes away the folder's write bits and then the thread's right to ignore them, and on
 * destruction gives that right back only if it was dropped, then leaves the folder at mode 0700.
 */
#include "readonlyfolder.h"

#include "dacrights.h"

#include <QFile>

ReadOnlyFolder::ReadOnlyFolder(QString path)
    : path_(std::move(path)) {
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                     QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    capabilityDropped_ = setDacRights(DacRights::Write, false);
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (capabilityDropped_)
        setDacRights(DacRights::Write, true);
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
