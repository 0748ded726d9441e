/*
 * Decodes a page and reads its presence line into one list, from which both matches and display
 * text are made.
 */
#include "presence/pollreading.h"

#include "presence/pagedecoder.h"

PollReading readPoll(const QByteArray& body, const QByteArray& contentType,
                     const QStringList& lowerNames) {
    PollReading poll;
    PresenceReading reading = readPresence(decodePage(body, contentType));
    poll.found = reading.found;
    // Without a presence line the other fields stay empty.
    if (!poll.found)
        return poll;
    poll.online = Presence::OnlineList(std::move(reading));
    poll.matches = Presence::findAll(poll.online, lowerNames);
    poll.displayListText = Presence::displayList(poll.online);
    return poll;
}
