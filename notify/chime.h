// The short sound played when a friend arrives.
#pragma once

#include <memory>

class Chime {
public:
    virtual ~Chime() = default;
    // Starts the sound and returns at once: true when a sound is on its way, false where there
    // is no audio to play it on.
    virtual bool play() = 0;
};

// The platform's own chime: the player program on Linux, the system's sound player on Windows.
std::unique_ptr<Chime> makeSystemChime();
