#include "notify/quiet.h"

#include "notify/donotdisturb.h"

namespace {

// "Until tomorrow" means until this time of the morning.
const QTime Morning(8, 0);

} // namespace

Quiet::Quiet(Clock clock, std::unique_ptr<DoNotDisturb> desktop,
             std::chrono::milliseconds checkEvery, QObject* parent)
    : QObject(parent)
    , clock_(std::move(clock))
    , desktop_(std::move(desktop)) {
    check_.setInterval(checkEvery);
    check_.setTimerType(Qt::VeryCoarseTimer);
    connect(&check_, &QTimer::timeout, this, &Quiet::endWhenDue);
}

Quiet::~Quiet() = default;

void Quiet::quietFor(std::chrono::minutes span) {
    setUntil(now().addSecs(std::chrono::duration_cast<std::chrono::seconds>(span).count()));
}

void Quiet::quietUntilTomorrow() {
    setUntil(nextMorning(now()));
}

void Quiet::end() {
    setUntil({});
}

bool Quiet::isQuiet() {
    endWhenDue();
    return until_.isValid() || (desktop_ && desktop_->isOn());
}

QDateTime Quiet::nextMorning(const QDateTime& now) {
    const QDateTime local = now.toLocalTime();
    const QDateTime today(local.date(), Morning);
    return local < today ? today : QDateTime(local.date().addDays(1), Morning);
}

QDateTime Quiet::now() const {
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

void Quiet::setUntil(const QDateTime& until) {
    if (until == until_)
        return;
    until_ = until;
    if (until_.isValid())
        check_.start();
    else
        check_.stop();
    Q_EMIT changed();
}

void Quiet::endWhenDue() {
    if (until_.isValid() && now() >= until_)
        setUntil({});
}
