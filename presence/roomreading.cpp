#include "presence/roomreading.h"

#include "presence/pagedecoder.h"
#include "presence/presencematch.h"

struct RoomReading::Text {
    Presence::OnlineList online;
};

namespace {

EntryMatches matchesOf(const Presence::OnlineList& online, const QList<qsizetype>& entries) {
    EntryMatches matches;
    matches.count = entries.size();
    const qsizetype kept = std::min(entries.size(), RoomReading::MatchesKept);
    matches.first.reserve(kept);
    for (qsizetype i = 0; i < kept; ++i)
        matches.first.append(online.trimmed()[entries[i]]);
    return matches;
}

} // namespace

EntryMatches RoomReading::find(QStringView lowerName) const {
    if (!text_)
        return {};
    return matchesOf(text_->online, text_->online.find(lowerName));
}

RoomReading readRoom(const QByteArray& body, const QByteArray& contentType,
                     const QStringList& lowerNames) {
    RoomReading room;
    PresenceReading line = readPresence(decodePage(body, contentType));
    room.hasLine_ = line.found;
    if (!room.hasLine_)
        return room;
    auto text = std::make_shared<RoomReading::Text>();
    text->online = Presence::OnlineList(std::move(line));
    room.count_ = text->online.count();
    room.matches_.reserve(lowerNames.size());
    for (const QString& name : lowerNames)
        room.matches_.append(matchesOf(text->online, text->online.find(name)));
    room.list_ = Presence::displayList(text->online);
    room.listComplete_ = room.list_.size() <= RoomReading::ListCharsKept;
    if (!room.listComplete_)
        room.list_.truncate(RoomReading::ListCharsKept);
    room.text_ = std::move(text);
    return room;
}
