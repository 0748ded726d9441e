#include "desktop/trayhost.h"

// Windows' notification area is part of the shell and always there.
TrayHost::TrayHost(QObject* parent)
    : QObject(parent)
    , available_(true) {}
