// The chime's sound as the program carries it: an uncompressed WAV file, read into samples and
// their format for the player program.
#pragma once

#include "notify/soundformat.h"

#include <QByteArray>

struct WavSound {
    int bits = 0; // 8 (unsigned) or 16 (signed, little-endian)
    int channels = 0;
    int rate = 0;
    QByteArray samples;

    bool isEmpty() const { return samples.isEmpty(); }
    // What the player program reads on its input: bits, channels and rate as 32-bit
    // little-endian numbers, then the samples.
    QByteArray playerInput() const;
};

// The samples and their format of a PCM WAV file of 8 or 16 bits; none when it is not one.
WavSound readWav(const QByteArray& wav);
