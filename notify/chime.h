// The short sound played when a friend arrives.
#pragma once

#include <memory>

class Chime {
public:
    virtual ~Chime() = default;
    // Starts the sound and returns at once, never waiting on the sound system. Throws TavikError
    // when it cannot even start.
    virtual void play() = 0;
    // Whether the chime reaches the sound system, as far as is known now: what the last one
    // found (false before any answered). The desktop's notice then keeps its own sound back.
    virtual bool sounds() const = 0;
};

// The platform's own chime: the player program on Linux, the system's sound player on Windows.
std::unique_ptr<Chime> makeSystemChime();
