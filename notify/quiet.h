// Quiet when the user asks for it ("for an hour", "until tomorrow") and while the desktop asks for
// it: no chime and no notice then; the window, the tray and the mails go on. Not kept across
// restarts.
#pragma once

#include "base/uptimeclock.h"
#include "base/uptimetimer.h"

#include <QDate>
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class DoNotDisturb;

class Quiet : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using Uptime = std::function<UptimeClock::time_point()>;

    // clock: the wall time now, in the time zone in force (the system's when empty); uptime:
    // real time, through a suspend and unmoved by changes of the wall clock (the system's when
    // empty); desktop: its do-not-disturb, or none. The end of the user's quiet is looked for
    // every checkEvery of uptime, only while quiet, and at each isQuiet().
    Quiet(Clock clock, Uptime uptime, std::unique_ptr<DoNotDisturb> desktop,
          std::chrono::milliseconds checkEvery, QObject* parent = nullptr);
    // With the system's uptime.
    explicit Quiet(Clock clock, std::unique_ptr<DoNotDisturb> desktop = {},
                   std::chrono::milliseconds checkEvery = std::chrono::minutes(1),
                   QObject* parent = nullptr);
    ~Quiet() override;

    // For a span of real time: a suspend counts, a change of the wall clock does not.
    void quietFor(std::chrono::minutes span);
    // Until 08:00 on the next morning by the wall clock, in the time zone in force when it is
    // checked: a change of zone or of daylight saving time moves the end with the zone.
    void quietUntilTomorrow();
    void end();

    // The user's own quiet, or the desktop's do-not-disturb; asked at each arrival.
    bool isQuiet();
    // The wall time at which the user's own quiet is expected to end, from the clocks now;
    // invalid while there is none.
    QDateTime until() const;

    // The first 08:00 after now, in now's time zone.
    static QDateTime nextMorning(const QDateTime& now);

Q_SIGNALS:
    // The user's own quiet began, ended, or its expected end moved (until() tells which).
    void changed();

private:
    enum class Kind { None, ForSpan, UntilMorning };

    QDateTime now() const;
    UptimeClock::time_point uptime() const;
    void begin(Kind kind);
    // Ends the user's quiet once its time has come, and says when its expected end moved.
    void check();
    bool due() const;

    Clock clock_;
    Uptime uptime_;
    std::unique_ptr<DoNotDisturb> desktop_;
    Kind kind_ = Kind::None;
    UptimeClock::time_point spanEnd_;
    // The day on whose morning "until tomorrow" ends.
    QDate morning_;
    // until() as last told through changed().
    QDateTime told_;
    std::chrono::milliseconds checkEvery_;
    // Counts a suspend, so that an end that fell due in it is seen as the machine wakes.
    UptimeTimer check_;
};
