// Where the StatusNotifierItem protocol's parties answer on the session bus.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>

#include <algorithm>
#include <chrono>

namespace StatusNotifier {

inline const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
inline const QString WatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
// A watcher told a bus name (not a path) looks for the item at this path.
inline const QString ItemPath = QStringLiteral("/StatusNotifierItem");
inline const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
// Not "/MenuBar", under which Qt puts the global menu bars of windows.
inline const QString MenuPath = QStringLiteral("/TrayMenu");
inline const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");

// How long to wait before asking a watcher again after its failures in a row: soon while a new
// watcher is still starting up (within a second or two), then now and then, never in a tight loop.
inline std::chrono::milliseconds retryDelay(int failures) {
    using namespace std::chrono_literals;
    if (failures > 60)
        return 30s;
    return std::min<std::chrono::milliseconds>(250ms * (1 << std::clamp(failures - 1, 0, 2)), 1s);
}

// Answers a call on the item or its menu, where the caller waits for an answer.
inline void reply(const QDBusConnection& connection, const QDBusMessage& message,
                  const QVariantList& arguments = {}) {
    if (message.isReplyRequired())
        connection.send(message.createReply(arguments));
}

} // namespace StatusNotifier
