// The sound module: Qt Multimedia and the sound system are loaded only for the first chime.
#include "notify/soundchime.h"

#include <QSoundEffect>
#include <QUrl>

using namespace Qt::StringLiterals;

SoundChime::SoundChime() = default;
SoundChime::~SoundChime() = default;

void SoundChime::play() {
    if (!effect_) {
        effect_ = std::make_unique<QSoundEffect>();
        effect_->setSource(QUrl(u"qrc:/chime.wav"_s));
    }
    // A sound still loading plays as soon as it is ready.
    effect_->play();
}

extern "C" Q_DECL_EXPORT Chime* tavikCreateChime() {
    return new SoundChime;
}
