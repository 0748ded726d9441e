// The sound module: the sound server's client library is loaded only for the first chime. It
// speaks to the server straight, without a media framework above it, so a chime costs the
// program the client library alone.
#include "notify/soundchime.h"

#include <QFile>
#include <QtEndian>

#include <pulse/simple.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

struct SoundChime::Player {
    enum class State { Idle, Connecting, Playing };

    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Idle;
    bool loaded = false;
    Sound sound;

    void set(State next) {
        {
            const std::lock_guard lock(mutex);
            state = next;
        }
        changed.notify_all();
    }

    // On a thread of its own: the server may take its time, and the sound lasts half a second.
    void run() {
        const pa_sample_spec spec{static_cast<pa_sample_format_t>(sound.format),
                                  static_cast<uint32_t>(sound.rate),
                                  static_cast<uint8_t>(sound.channels)};
        int error = 0;
        pa_simple* stream = pa_simple_new(nullptr, "tavik", PA_STREAM_PLAYBACK, nullptr, "chime",
                                          &spec, nullptr, nullptr, &error);
        set(stream ? State::Playing : State::Idle);
        if (!stream)
            return;
        if (pa_simple_write(stream, sound.samples.constData(), size_t(sound.samples.size()),
                            &error) == 0)
            pa_simple_drain(stream, &error);
        pa_simple_free(stream);
        set(State::Idle);
    }
};

namespace {

// How long an arrival waits to learn whether the server takes the chime: a local server answers
// in a millisecond or two, and one slower than this is taken to have no sound for us.
constexpr std::chrono::milliseconds ConnectWait{200};
// How long a chime dropped at the end waits for its sound to finish.
constexpr std::chrono::seconds FinishWait{1};

quint32 le32(const char* bytes) {
    return qFromLittleEndian<quint32>(bytes);
}

quint16 le16(const char* bytes) {
    return qFromLittleEndian<quint16>(bytes);
}

} // namespace

SoundChime::SoundChime() : player_(std::make_shared<Player>()) {}

SoundChime::~SoundChime() {
    std::unique_lock lock(player_->mutex);
    player_->changed.wait_for(lock, FinishWait,
                              [this] { return player_->state == Player::State::Idle; });
}

SoundChime::Sound SoundChime::fromWav(const QByteArray& wav) {
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return {};
    Sound sound;
    int bits = 0;
    qsizetype pos = 12;
    while (pos + 8 <= wav.size()) {
        const QByteArray id = wav.mid(pos, 4);
        const qsizetype size = le32(wav.constData() + pos + 4);
        const qsizetype body = pos + 8;
        if (size > wav.size() - body)
            return {};
        if (id == "fmt " && size >= 16) {
            const char* fmt = wav.constData() + body;
            if (le16(fmt) != 1) // PCM
                return {};
            sound.channels = le16(fmt + 2);
            sound.rate = int(le32(fmt + 4));
            bits = le16(fmt + 14);
        } else if (id == "data") {
            sound.samples = wav.mid(body, size);
        }
        // Chunks are padded to an even length.
        pos = body + size + (size & 1);
    }
    if (bits == 8)
        sound.format = PA_SAMPLE_U8;
    else if (bits == 16)
        sound.format = PA_SAMPLE_S16LE;
    else
        return {};
    if (sound.channels < 1 || sound.channels > int(PA_CHANNELS_MAX) || sound.rate < 1 ||
        sound.rate > int(PA_RATE_MAX) || sound.samples.isEmpty())
        return {};
    return sound;
}

bool SoundChime::play() {
    Player& player = *player_;
    std::unique_lock lock(player.mutex);
    if (!player.loaded) {
        QFile file(u":/chime.wav"_s);
        if (file.open(QIODevice::ReadOnly))
            player.sound = fromWav(file.readAll());
        player.loaded = true;
    }
    if (player.sound.samples.isEmpty())
        return false;
    // A chime still sounding is the one this arrival would have; a server that has not answered
    // an earlier chime is not waited for again.
    if (player.state == Player::State::Idle) {
        player.state = Player::State::Connecting;
        std::thread([shared = player_] { shared->run(); }).detach();
        player.changed.wait_for(lock, ConnectWait,
                                [&] { return player.state != Player::State::Connecting; });
    }
    return player.state == Player::State::Playing;
}

extern "C" Q_DECL_EXPORT Chime* tavikCreateChime() {
    return new SoundChime;
}
