#include "desktop/sessionbuswatch.h"

using namespace Qt::StringLiterals;

void SessionBusWatch::markLost() {
    if (std::exchange(lost_, true))
        return;
    Q_EMIT lost();
}

QString SessionBusWatch::lostMessage() {
    // Fits the status line's two rows after "Status: ".
    return u"Desktop session bus gone: no tray icon or notices until tavik restarts"_s;
}
