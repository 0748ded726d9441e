#include "notify/arrivalnotifier.h"

using namespace Qt::StringLiterals;

QString arrivalSummary(const QStringList& friends) {
    if (friends.isEmpty())
        return {};
    if (friends.size() == 1)
        return friends.first() + u" is in the chat"_s;
    return friends.first(friends.size() - 1).join(u", "_s) + u" and "_s + friends.last() +
           u" are in the chat"_s;
}

QString arrivalBody(const QString& stamp) {
    return u"Seen in the chat at "_s + stamp;
}
