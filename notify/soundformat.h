// What the chime's player accepts, shared by the program that hands it a sound: 8 or 16 bits a
// sample, and as many channels and as high a rate as the sound server takes.
#pragma once

inline constexpr int MaxChannels = 32;
inline constexpr int MaxRate = 384000;

// Wide enough for any 32-bit field of a WAV header or of the player's input.
constexpr bool playableFormat(long long bits, long long channels, long long rate) {
    return (bits == 8 || bits == 16) && channels >= 1 && channels <= MaxChannels && rate >= 1 &&
           rate <= MaxRate;
}
