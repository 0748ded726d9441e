// Makes a file unreadable for this process while it lives, even for root: root's rights to read
// and write anywhere are set aside for the calling thread and the threads it starts meanwhile.
#pragma once

#include <QString>

class UnreadableFile {
public:
#ifdef Q_OS_WIN
    static constexpr bool Supported = false;
#else
    static constexpr bool Supported = true;
#endif
    explicit UnreadableFile(QString path);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

private:
    QString path_;
    bool capabilitiesDropped_ = false;
};
