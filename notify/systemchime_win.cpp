// The chime as the Windows program carries it: WAVE resource 1, played by the system.
#include "notify/chime.h"

#include "base/tavikerror.h"

#include <windows.h>

#include <mmsystem.h>

using namespace Qt::StringLiterals;

namespace {

class PlaySoundChime : public Chime {
public:
    bool play() override {
        const HMODULE program = GetModuleHandleW(nullptr);
        if (!FindResourceW(program, MAKEINTRESOURCEW(1), L"WAVE"))
            throw TavikError(u"Cannot play the chime: the program holds no chime sound"_s);
        // Asynchronous, so the poll goes on while it sounds. Without any sound device it plays
        // nothing and says nothing, as elsewhere.
        if (PlaySoundW(MAKEINTRESOURCEW(1), program, SND_RESOURCE | SND_ASYNC | SND_NODEFAULT))
            return true;
        if (waveOutGetNumDevs() > 0)
            throw TavikError(u"Cannot play the chime: the sound device refused it"_s);
        return false;
    }
};

} // namespace

std::unique_ptr<Chime> makeSystemChime() {
    return std::make_unique<PlaySoundChime>();
}
