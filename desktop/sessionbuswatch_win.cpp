#include "desktop/sessionbuswatch.h"

// The tray and its notices are the shell's own; there is no bus to lose.
SessionBusWatch::SessionBusWatch(QObject* parent)
    : QObject(parent) {}
