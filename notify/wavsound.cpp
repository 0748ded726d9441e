/*
 * Walks a RIFF file chunk by chunk for format and samples, then packs both into the player's
 * input; a file that fails a check yields an empty sound, not an error.
 */
#include "notify/wavsound.h"

#include <QtEndian>

namespace {

quint32 le32(const char* bytes) {
    return qFromLittleEndian<quint32>(bytes);
}

quint16 le16(const char* bytes) {
    return qFromLittleEndian<quint16>(bytes);
}

} // namespace

WavSound readWav(const QByteArray& wav) {
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return {};
    WavSound sound;
    qsizetype pos = 12;
    while (pos + 8 <= wav.size()) {
        const QByteArray id = wav.mid(pos, 4);
        const qsizetype size = le32(wav.constData() + pos + 4);
        const qsizetype body = pos + 8;
        // The loop condition keeps body within the file, so the subtraction cannot go negative.
        if (size > wav.size() - body)
            return {};
        if (id == "fmt " && size >= 16) {
            const char* fmt = wav.constData() + body;
            if (le16(fmt) != 1) // PCM
                return {};
            sound.channels = le16(fmt + 2);
            sound.rate = int(le32(fmt + 4));
            sound.bits = le16(fmt + 14);
        } else if (id == "data") {
            sound.samples = wav.mid(body, size);
        }
        // Chunks are padded to an even length.
        pos = body + size + (size & 1);
    }
    // Without a fmt chunk bits is still 0, so that file is refused here too.
    if (!playableFormat(sound.bits, sound.channels, sound.rate) || sound.samples.isEmpty())
        return {};
    return sound;
}

QByteArray WavSound::playerInput() const {
    // Three 4-byte fields: 16 bits, 1 channel and rate 44100 give hex 10 00 00 00, 01 00 00 00, 44
    // AC 00 00.
    QByteArray input(12, '\0');
    qToLittleEndian<quint32>(quint32(bits), input.data());
    qToLittleEndian<quint32>(quint32(channels), input.data() + 4);
    qToLittleEndian<quint32>(quint32(rate), input.data() + 8);
    return input + samples;
}
