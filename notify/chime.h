// The short sound played when a friend arrives.
#pragma once

#include <memory>

class Chime {
public:
    virtual ~Chime() = default;
    // Starts the sound and returns at once; plays nothing where there is no audio.
    virtual void play() = 0;
};

// The platform's own chime: the sound module's on Linux, the system's sound player on Windows.
std::unique_ptr<Chime> makeSystemChime();
