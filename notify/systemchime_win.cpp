// The chime as the Windows program carries it: WAVE resource 1, played by the system.
#include "notify/chime.h"

#include "base/tavikerror.h"

#include <windows.h>

#include <mmsystem.h>

using namespace Qt::StringLiterals;

namespace {

class PlaySoundChime : public Chime {
public:
    void play() override {
        const HMODULE program = GetModuleHandleW(nullptr);
        if (!FindResourceW(program, MAKEINTRESOURCEW(1), L"WAVE"))
            throw TavikError(u"Cannot play the chime: the program holds no chime sound"_s);
        // Asynchronous, so the poll goes on while it sounds. Without any sound device it plays
        // nothing and says nothing, as elsewhere.
        sounds_ =
            PlaySoundW(MAKEINTRESOURCEW(1), program, SND_RESOURCE | SND_ASYNC | SND_NODEFAULT);
        if (!sounds_ && waveOutGetNumDevs() > 0)
            throw TavikError(u"Cannot play the chime: the sound device refused it"_s);
    }
    bool sounds() const override { return sounds_; }

private:
    bool sounds_ = false;
};

} // namespace

std::unique_ptr<Chime> makeSystemChime() {
    return std::make_unique<PlaySoundChime>();
}
