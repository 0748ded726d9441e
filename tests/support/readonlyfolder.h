// Makes a folder read-only for this process while it lives, even for root: root's right to
// write anywhere is set aside for the calling thread and the threads it starts meanwhile.
#pragma once

#include <QString>

class ReadOnlyFolder {
public:
#ifdef Q_OS_WIN
    static constexpr bool Supported = false;
#else
    static constexpr bool Supported = true;
#endif
    explicit ReadOnlyFolder(QString path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    QString path_;
    bool capabilityDropped_ = false;
};
