/*
 * Clears all permission bits, then the thread's right to ignore them; destruction undoes this in
 * reverse, leaving owner read and write.
 */
#include "unreadablefile.h"

#include "dacrights.h"

#include <QFile>

UnreadableFile::UnreadableFile(QString path)
    : path_(std::move(path)) {
    QFile::setPermissions(path_, {});
    capabilitiesDropped_ = setDacRights(DacRights::ReadAndWrite, false);
}

UnreadableFile::~UnreadableFile() {
    if (capabilitiesDropped_)
        setDacRights(DacRights::ReadAndWrite, true);
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
}
