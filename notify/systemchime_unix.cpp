// The chime on Linux: each one played by the player program, tavik-chime, which speaks to the
// desktop's sound server and exits when the sound is done.
#include "notify/chime.h"

#include "base/modules.h"
#include "base/tavikerror.h"
#include "notify/wavsound.h"

#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// How long an arrival waits to learn whether the server takes the chime: the player starts and
// a local server answers in a few milliseconds, and one slower than this is taken to have no
// sound for us.
constexpr int ConnectWaitMs = 200;
// How long a chime dropped at the end waits for its sound to finish.
constexpr int FinishWaitMs = 1000;

class PlayerChime : public Chime {
public:
    ~PlayerChime() override {
        if (!player_ || player_->state() == QProcess::NotRunning)
            return;
        if (!player_->waitForFinished(FinishWaitMs)) {
            player_->kill();
            player_->waitForFinished();
        }
    }

    bool play() override {
        // A chime still sounding is the one this arrival would have.
        if (player_ && player_->state() != QProcess::NotRunning)
            return sounding_;
        if (input_.isEmpty()) {
            QFile file(u":/chime.wav"_s);
            const WavSound sound = readWav(file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                            : QByteArray());
            if (sound.isEmpty())
                throw TavikError(u"Cannot play the chime: the program's chime sound is damaged"_s);
            input_ = sound.playerInput();
        }
        QString program;
        try {
            program = Modules::helper("tavik-chime");
        } catch (const TavikError& error) {
            throw TavikError(u"Cannot play the chime: "_s + error.message());
        }
        player_ = std::make_unique<QProcess>();
        // Its rare complaints belong where the program's own go.
        player_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player_->start(program, {});
        if (!player_->waitForStarted(ConnectWaitMs)) {
            const QString reason = player_->errorString();
            player_.reset();
            throw TavikError(u"Cannot play the chime: %1: %2"_s.arg(program, reason));
        }
        player_->write(input_);
        player_->closeWriteChannel();
        sounding_ = player_->waitForReadyRead(ConnectWaitMs) && player_->read(1) == "1";
        return sounding_;
    }

private:
    QByteArray input_;
    std::unique_ptr<QProcess> player_;
    bool sounding_ = false;
};

} // namespace

std::unique_ptr<Chime> makeSystemChime() {
    return std::make_unique<PlayerChime>();
}
