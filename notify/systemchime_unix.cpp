// The chime on Linux: each one played by the player program, tavik-chime, which speaks to the
// desktop's sound server and exits when the sound is done. Nothing here waits for it: the player
// is started and answers on the event loop, so a slow or stuck sound server never holds up the
// window or the notice.
#include "notify/chime.h"

#include "base/modules.h"
#include "base/tavikerror.h"
#include "notify/wavsound.h"

#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// How long a chime dropped at the end waits for its sound to finish.
constexpr int FinishWaitMs = 1000;

class PlayerChime : public Chime {
public:
    ~PlayerChime() override {
        if (!player_ || player_->state() == QProcess::NotRunning)
            return;
        player_->disconnect();
        if (!player_->waitForFinished(FinishWaitMs)) {
            player_->kill();
            player_->waitForFinished();
        }
    }

    void play() override {
        // Said at the next chime: the player could not be started for the last one.
        if (!failure_.isEmpty())
            throw TavikError(std::exchange(failure_, {}));
        // A chime still sounding is the one this arrival would have.
        if (player_ && player_->state() != QProcess::NotRunning)
            return;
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
        QProcess* player = player_.get();
        // Its rare complaints belong where the program's own go.
        player->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(player, &QProcess::started, player, [this, player] {
            player->write(input_);
            player->closeWriteChannel();
        });
        // "1" once the server has taken the stream; a player that ends without saying it found
        // no sound server, or one that did not take it.
        answered_ = false;
        const auto answer = [this, player] {
            if (answered_ || player->bytesAvailable() == 0)
                return;
            answered_ = true;
            sounds_ = player->read(1) == "1";
        };
        QObject::connect(player, &QProcess::readyRead, player, answer);
        QObject::connect(player, &QProcess::finished, player, [this, answer] {
            answer();
            if (!answered_)
                sounds_ = false;
        });
        QObject::connect(player, &QProcess::errorOccurred, player,
                         [this, player, program](QProcess::ProcessError error) {
                             if (error != QProcess::FailedToStart)
                                 return;
                             sounds_ = false;
                             failure_ = u"Cannot play the chime: %1: %2"_s.arg(
                                 program, player->errorString());
                         });
        player->start(program, {});
    }

    bool sounds() const override { return sounds_; }

private:
    QByteArray input_;
    std::unique_ptr<QProcess> player_;
    bool sounds_ = false;
    // The current player said whether the server took its sound.
    bool answered_ = false;
    QString failure_;
};

} // namespace

std::unique_ptr<Chime> makeSystemChime() {
    return std::make_unique<PlayerChime>();
}
