// The chime from the program's resources, played through Qt Multimedia; built as the sound
// module, whose tavikCreateChime() makes one.
#pragma once

#include "notify/chime.h"

#include <memory>

class QSoundEffect;

class SoundChime : public Chime {
public:
    SoundChime();
    ~SoundChime() override;
    bool play() override;

private:
    // Made at the first arrival, so start-up does not wait for the audio system.
    std::unique_ptr<QSoundEffect> effect_;
};
