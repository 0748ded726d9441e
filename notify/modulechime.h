// The chime of the sound module, which is loaded at the first arrival.
#pragma once

#include "notify/chime.h"

#include <memory>

class ModuleChime : public Chime {
public:
    ModuleChime();
    ~ModuleChime() override;

    // Throws TavikError when the sound module cannot be loaded; tries again at the next chime.
    bool play() override;

private:
    std::unique_ptr<Chime> chime_;
};

inline constexpr char CreateChimeSymbol[] = "tavikCreateChime";
