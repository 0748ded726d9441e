// Quiet when the user asks for it ("for an hour", "until tomorrow") and while the desktop asks for
// it: no chime and no notice then; the window, the tray and the mails go on. Not kept across
// restarts.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class DoNotDisturb;

class Quiet : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // clock: the time now (the system's when empty); desktop: its do-not-disturb, or none.
    // The end of the user's quiet is looked for every checkEvery, only while quiet.
    explicit Quiet(Clock clock, std::unique_ptr<DoNotDisturb> desktop = {},
                   std::chrono::milliseconds checkEvery = std::chrono::minutes(1),
                   QObject* parent = nullptr);
    ~Quiet() override;

    void quietFor(std::chrono::minutes span);
    // Until the next 08:00 local time.
    void quietUntilTomorrow();
    void end();

    // The user's own quiet, or the desktop's do-not-disturb; asked at each arrival.
    bool isQuiet();
    // When the user's own quiet ends; invalid while there is none.
    QDateTime until() const { return until_; }

    // The first 08:00 local time after now.
    static QDateTime nextMorning(const QDateTime& now);

Q_SIGNALS:
    // The user's own quiet began, moved its end, or ended (until() tells which).
    void changed();

private:
    QDateTime now() const;
    void setUntil(const QDateTime& until);
    // Ends the user's quiet once its time has come.
    void endWhenDue();

    Clock clock_;
    std::unique_ptr<DoNotDisturb> desktop_;
    QDateTime until_;
    // Measured against the clock, not the timer, which a suspended machine would hold back.
    QTimer check_;
};
