// Where the desktop's notification service answers on the session bus.
#pragma once

#include <QString>

namespace FreedesktopNotifications {

inline const QString Service = QStringLiteral("org.freedesktop.Notifications");
inline const QString Path = QStringLiteral("/org/freedesktop/Notifications");
inline const QString Interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace FreedesktopNotifications
