// What the chime's player accepts, shared by the program that hands it a sound: as many
// channels and as high a rate as the sound server takes, 8 or 16 bits a sample.
#pragma once

inline constexpr int MaxChannels = 32;
inline constexpr int MaxRate = 384000;
