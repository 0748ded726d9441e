/*
 * Works out the eight local midnights that bound seven days, and places moments linearly between
 * first and last.
 */
#include "ui/seenscale.h"

SeenScale::SeenScale(const QDateTime& now)
    : now_(now.toMSecsSinceEpoch())
    , firstDay_(now.toLocalTime().date().addDays(1 - Days)) {
    for (int day = 0; day <= Days; ++day)
        midnights_.append(firstDay_.addDays(day).startOfDay().toMSecsSinceEpoch());
}

qreal SeenScale::fraction(qint64 at) const {
    return qreal(at - begin()) / qreal(end() - begin());
}
