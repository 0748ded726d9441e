#include "notify/quiet.h"

#include "base/wallclock.h"
#include "notify/donotdisturb.h"

#include <QTimeZone>

namespace {

// "Until tomorrow" means until this time of the morning.
const QTime Morning(8, 0);

// The end seen again at a check may drift from the one told by the drift between the clocks;
// only a move the tray's "HH:mm" would show is news.
constexpr qint64 NewsSeconds = 60;

// The date and time in the time zone of the given moment.
QDateTime inZoneOf(const QDateTime& moment, QDate date, QTime time) {
    if (moment.timeSpec() == Qt::TimeZone)
        return QDateTime(date, time, moment.timeZone());
    return QDateTime(date, time, moment.timeSpec(), moment.offsetFromUtc());
}

} // namespace

Quiet::Quiet(Clock clock, Uptime uptime, std::unique_ptr<DoNotDisturb> desktop,
             std::chrono::milliseconds checkEvery, QObject* parent)
    : QObject(parent)
    , clock_(orSystemClock(std::move(clock)))
    , uptime_(std::move(uptime))
    , desktop_(std::move(desktop))
    , checkEvery_(checkEvery) {
    connect(&check_, &UptimeTimer::timeout, this, &Quiet::check);
}

Quiet::Quiet(Clock clock, std::unique_ptr<DoNotDisturb> desktop,
             std::chrono::milliseconds checkEvery, QObject* parent)
    : Quiet(std::move(clock), Uptime(), std::move(desktop), checkEvery, parent) {}

Quiet::~Quiet() = default;

void Quiet::quietFor(std::chrono::minutes span) {
    spanEnd_ = uptime() + span;
    begin(Kind::ForSpan);
}

void Quiet::quietUntilTomorrow() {
    morning_ = nextMorning(now()).date();
    begin(Kind::UntilMorning);
}

void Quiet::end() {
    begin(Kind::None);
}

bool Quiet::isQuiet() {
    check();
    return kind_ != Kind::None || (desktop_ && desktop_->isOn());
}

QDateTime Quiet::until() const {
    switch (kind_) {
    case Kind::ForSpan: {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(spanEnd_ - uptime());
        return now().addMSecs(left.count());
    }
    case Kind::UntilMorning:
        return inZoneOf(now(), morning_, Morning);
    case Kind::None:
        break;
    }
    return {};
}

QDateTime Quiet::nextMorning(const QDateTime& now) {
    return inZoneOf(now, now.time() < Morning ? now.date() : now.date().addDays(1), Morning);
}

QDateTime Quiet::now() const {
    return clock_();
}

UptimeClock::time_point Quiet::uptime() const {
    return uptime_ ? uptime_() : UptimeClock::now();
}

void Quiet::begin(Kind kind) {
    kind_ = kind;
    if (kind_ == Kind::None)
        check_.stop();
    else
        check_.start(checkEvery_);
    const QDateTime until = this->until();
    if (until == told_)
        return;
    told_ = until;
    Q_EMIT changed();
}

void Quiet::check() {
    if (kind_ == Kind::None)
        return;
    if (due()) {
        end();
        return;
    }
    // The wall clock or the zone changed: the end is the same, its wall time is not.
    const QDateTime until = this->until();
    if (qAbs(until.secsTo(told_)) < NewsSeconds)
        return;
    told_ = until;
    Q_EMIT changed();
}

bool Quiet::due() const {
    if (kind_ == Kind::ForSpan)
        return uptime() >= spanEnd_;
    // By the wall clock's reading in the zone in force, not at an instant fixed in advance.
    const QDateTime local = now();
    return local.date() > morning_ || (local.date() == morning_ && local.time() >= Morning);
}
