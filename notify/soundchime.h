// The chime from the program's resources, played through the desktop's sound server with its
// simple client API (PulseAudio's, which PipeWire serves too); built as the sound module, whose
// tavikCreateChime() makes one.
#pragma once

#include "notify/chime.h"

#include <QByteArray>

#include <memory>

class SoundChime : public Chime {
public:
    SoundChime();
    ~SoundChime() override;
    // Waits at most a fifth of a second, for the sound server to take the stream.
    bool play() override;

    struct Sound {
        int format = 0; // a pa_sample_format_t
        int channels = 0;
        int rate = 0;
        QByteArray samples;
    };
    // The samples and their format of an uncompressed (PCM) WAV file; none when it is not one.
    static Sound fromWav(const QByteArray& wav);

    struct Player;

private:
    // Shared with the thread that plays, which may outlive a chime dropped while it sounds.
    std::shared_ptr<Player> player_;
};
