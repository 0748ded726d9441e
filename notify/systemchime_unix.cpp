#include "notify/modulechime.h"

#include "base/modules.h"
#include "base/tavikerror.h"

using namespace Qt::StringLiterals;

ModuleChime::ModuleChime() = default;
ModuleChime::~ModuleChime() = default;

bool ModuleChime::play() {
    if (!chime_) {
        try {
            using CreateChime = Chime* (*)();
            const auto create =
                reinterpret_cast<CreateChime>(Modules::resolve("tavik_sound", CreateChimeSymbol));
            chime_.reset(create());
        } catch (const TavikError& error) {
            throw TavikError(u"Cannot play the chime: "_s + error.message());
        }
    }
    return chime_->play();
}

std::unique_ptr<Chime> makeSystemChime() {
    return std::make_unique<ModuleChime>();
}
