// The Seen window's span of time: the last 7 days, from the midnight six days before now to the
// coming one (local time), and where a moment lies on it.
#pragma once

#include <QDateTime>
#include <QList>

class SeenScale {
public:
    static constexpr int Days = 7;

    SeenScale() = default;
    explicit SeenScale(const QDateTime& now);

    qint64 begin() const { return midnights_.isEmpty() ? 0 : midnights_.first(); }
    qint64 end() const { return midnights_.isEmpty() ? 1 : midnights_.last(); }
    qint64 now() const { return now_; }
    // The days' first moments and the end of the last one, milliseconds since 1970 (UTC):
    // a day with a clock change is an hour longer or shorter, as the clock is.
    const QList<qint64>& midnights() const { return midnights_; }
    QDate firstDay() const { return firstDay_; }

    // Where a moment lies: 0 at the start, 1 at the end.
    qreal fraction(qint64 at) const;
    // The same in a span of pixels.
    qreal x(qint64 at, qreal left, qreal width) const { return left + fraction(at) * width; }

private:
    qint64 now_ = 0;
    QDate firstDay_;
    QList<qint64> midnights_;
};
