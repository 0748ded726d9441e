// Tells the desktop which friends arrived in a poll.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ArrivalNotifier {
public:
    // What a click on a notice does: its default action opens the chat; where the desktop offers
    // more actions, one shows the window, with the activation token the desktop handed over.
    struct Actions {
        std::function<void()> openChat;
        std::function<void(const QByteArray& token)> showWindow;
    };

    virtual ~ArrivalNotifier() = default;

    // Returns at once, and never fails where the desktop offers no notifications. ownSound: the
    // program chimed for these arrivals itself, so the desktop need not sound as well.
    virtual void notify(const QStringList& friends, const QString& stamp, bool ownSound) = 0;

    void setActions(Actions actions) { actions_ = std::move(actions); }

protected:
    Actions actions_;
};

// "anna is in the chat", "anna and bob are in the chat", "anna, bob and carl are in the chat".
QString arrivalSummary(const QStringList& friends);

// The line under the summary: when the poll saw them.
QString arrivalBody(const QString& stamp);

// The desktop's notification service: the freedesktop one over the session bus on Linux; none
// on Windows, where the tray icon shows arrivals.
std::unique_ptr<ArrivalNotifier> makeDesktopNotifier();
