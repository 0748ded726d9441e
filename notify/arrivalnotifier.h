// Tells the desktop which friends arrived in a poll.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class ArrivalNotifier {
public:
    virtual ~ArrivalNotifier() = default;
    // Returns at once; where the desktop offers no notifications, nothing happens.
    virtual void notify(const QStringList& friends, const QString& stamp) = 0;
};

// "anna is in the chat", "anna and bob are in the chat", "anna, bob and carl are in the chat".
QString arrivalSummary(const QStringList& friends);

// The line under the summary: when the poll saw them.
QString arrivalBody(const QString& stamp);

// The desktop's notification service: the freedesktop one over the session bus on Linux; none
// on Windows, where the tray icon shows arrivals.
std::unique_ptr<ArrivalNotifier> makeDesktopNotifier();
