// Tells the desktop which friends arrived in a poll, and other news of the program's own (the
// chat out of reach and back).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ArrivalNotifier {
public:
    // What a click on a notice does: its default action opens the chat or shows the window (as
    // the notice says); where the desktop offers more actions, one shows the window, with the
    // activation token the desktop handed over.
    struct Actions {
        std::function<void()> openChat;
        std::function<void(const QByteArray& token)> showWindow;
    };

    enum class Urgency {
        Normal,
        // Let through the desktop's do-not-disturb, where the desktop lets such notices through.
        Critical,
    };
    enum class Click { OpenChat, ShowWindow };

    // One notice: a summary line, the text under it, and what it is about.
    struct Notice {
        QString summary;
        QString body;
        Urgency urgency = Urgency::Normal;
        Click click = Click::OpenChat;
        // The program chimed for it itself, so the desktop need not sound as well.
        bool ownSound = false;
        // The freedesktop category the desktop groups and themes it by; none when empty.
        QString category;
    };

    virtual ~ArrivalNotifier() = default;

    // A poll's arrivals, as arrivalNotice() puts them; nothing for none.
    virtual void notify(const QStringList& friends, const QString& stamp, bool ownSound,
                        Urgency urgency);
    // Returns at once, and never fails where the desktop offers no notifications.
    virtual void show(const Notice& notice) = 0;

    void setActions(Actions actions) { actions_ = std::move(actions); }

protected:
    // Follows a click on a notice's default action.
    void clicked(Click click, const QByteArray& token = {}) const;

    Actions actions_;
};

// "anna is in the chat", "anna and bob are in the chat", "anna, bob and carl are in the chat".
QString arrivalSummary(const QStringList& friends);

// The line under the summary: when the poll saw them.
QString arrivalBody(const QString& stamp);

// A poll's arrivals as a notice whose click opens the chat.
ArrivalNotifier::Notice arrivalNotice(const QStringList& friends, const QString& stamp,
                                      bool ownSound, ArrivalNotifier::Urgency urgency);

// The desktop's notification service: the freedesktop one over the session bus on Linux; none
// on Windows, where the tray icon shows arrivals.
std::unique_ptr<ArrivalNotifier> makeDesktopNotifier();
