/*
 * Words a poll's arrivals as a notice and hands it to show(), which each desktop's subclass
 * supplies, and passes clicks back to the actions the program has set.
 */
#include "notify/arrivalnotifier.h"

using namespace Qt::StringLiterals;

void ArrivalNotifier::notify(const QStringList& friends, const QString& stamp, bool ownSound,
                             Urgency urgency) {
    if (!friends.isEmpty())
        show(arrivalNotice(friends, stamp, ownSound, urgency));
}

void ArrivalNotifier::clicked(Click click, const QByteArray& token) const {
    // An action that was not set makes its click do nothing.
    if (click == Click::OpenChat && actions_.openChat)
        actions_.openChat();
    else if (click == Click::ShowWindow && actions_.showWindow)
        actions_.showWindow(token);
}

QString arrivalSummary(const QStringList& friends) {
    if (friends.isEmpty())
        return {};
    if (friends.size() == 1)
        return friends.first() + u" is in the chat"_s;
    // The last name is held out of the join: anna, bob and carl become "anna, bob", then " and
    // carl". With two names the join is just the first.
    return friends.first(friends.size() - 1).join(u", "_s) + u" and "_s + friends.last() +
           u" are in the chat"_s;
}

QString arrivalBody(const QString& stamp) {
    return u"Seen in the chat at "_s + stamp;
}

ArrivalNotifier::Notice arrivalNotice(const QStringList& friends, const QString& stamp,
                                      bool ownSound, ArrivalNotifier::Urgency urgency) {
    // The freedesktop.org notification category for a contact coming online.
    return {arrivalSummary(friends),          arrivalBody(stamp), urgency,
            ArrivalNotifier::Click::OpenChat, ownSound,           u"presence.online"_s};
}
