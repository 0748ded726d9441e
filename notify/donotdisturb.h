// Whether the desktop asks programs to keep quiet now: its do-not-disturb, a presentation, a game
// in full screen. The program then holds back its own chime and notices.
#pragma once

#include <memory>

class DoNotDisturb {
public:
    virtual ~DoNotDisturb() = default;
    // Never waits: on Linux what the notification service last said, on Windows what the
    // system says now.
    virtual bool isOn() = 0;
};

// The desktop's own: the Inhibited property of the freedesktop notification service on Linux
// (Plasma publishes it), the user's notification state on Windows.
std::unique_ptr<DoNotDisturb> makeDoNotDisturb();
