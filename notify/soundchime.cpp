// The sound module: Qt Multimedia and the sound system are loaded only for the first chime.
#include "notify/soundchime.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

using namespace Qt::StringLiterals;

SoundChime::SoundChime() = default;
SoundChime::~SoundChime() = default;

bool SoundChime::play() {
    // Without an output nothing sounds, and the desktop's own sound must not be held back.
    if (QMediaDevices::audioOutputs().isEmpty())
        return false;
    if (!effect_) {
        effect_ = std::make_unique<QSoundEffect>();
        effect_->setSource(QUrl(u"qrc:/chime.wav"_s));
    }
    // A sound still loading plays as soon as it is ready.
    effect_->play();
    return true;
}

extern "C" Q_DECL_EXPORT Chime* tavikCreateChime() {
    return new SoundChime;
}
