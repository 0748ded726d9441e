#include "notify/arrivalnotifier.h"

std::unique_ptr<ArrivalNotifier> makeDesktopNotifier() {
    // The tray icon's notices stand in for a notification service.
    return nullptr;
}
