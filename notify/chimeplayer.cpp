// tavik-chime: plays one chime through the desktop's sound server with its simple client API
// (PulseAudio's, which PipeWire serves too), then exits. The program starts it for each chime,
// so the sound server's client library, and the codecs it brings along, never live in the
// program that stays in the tray all day, and a sound server that hangs holds up only this.
//
// Input (standard input, to its end): bits, channels and rate as 32-bit little-endian numbers,
// then the samples. Output: "1" on standard output once the server has taken the stream.
// Exit status: 0 played, 1 no sound server to play on, 2 input it cannot play.
#include "notify/soundformat.h"

#include <pulse/simple.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

// Far more than a chime; a bound, so a wrong input cannot take the memory.
constexpr std::size_t MaxInput = 64 * 1024 * 1024;

std::uint32_t le32(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
           std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
}

bool readAll(std::vector<unsigned char>& input) {
    unsigned char chunk[16384];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got == 0)
            return true;
        if (got < 0)
            return false;
        if (input.size() + std::size_t(got) > MaxInput)
            return false;
        input.insert(input.end(), chunk, chunk + got);
    }
}

int refuse(const char* why) {
    std::fprintf(stderr, "tavik-chime: %s\n", why);
    return 2;
}

} // namespace

int main() {
    // The program may be gone before the sound ends; the sound plays out all the same.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<unsigned char> input;
    if (!readAll(input))
        return refuse("cannot read the sound");
    if (input.size() <= 12)
        return refuse("no sound");
    const std::uint32_t bits = le32(input.data());
    const std::uint32_t channels = le32(input.data() + 4);
    const std::uint32_t rate = le32(input.data() + 8);
    if (!playableFormat(bits, channels, rate))
        return refuse("a sound format it cannot play");

    const pa_sample_spec spec{bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE, rate,
                              std::uint8_t(channels)};
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "tavik", PA_STREAM_PLAYBACK, nullptr, "chime",
                                      &spec, nullptr, nullptr, &error);
    if (!stream)
        return 1;
    [[maybe_unused]] const ssize_t told = write(STDOUT_FILENO, "1", 1);
    const bool played =
        pa_simple_write(stream, input.data() + 12, input.size() - 12, &error) == 0 &&
        pa_simple_drain(stream, &error) == 0;
    pa_simple_free(stream);
    return played ? 0 : 1;
}
