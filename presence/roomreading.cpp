#include "presence/roomreading.h"

#include "presence/namefinder.h"
#include "presence/pagedecoder.h"
#include "presence/presencematch.h"
#include "presence/textscan.h"

struct RoomReading::Text {
    // The decoded page, its names part lower-cased in place.
    QString page;
    // The names part lower-cased apart, where lower-casing made it longer.
    QString grown;
    QStringView names;
    bool ascii = true;
};

namespace {

bool equalsFolded(const char16_t* text, QStringView lowerNeedle) {
    for (qsizetype i = 0; i < lowerNeedle.size(); ++i) {
        const char16_t unit = text[i];
        const char16_t wanted = lowerNeedle[i].unicode();
        if (unit == wanted)
            continue;
        // ASCII lowers by itself; the page's talk brings many near misses here.
        if (unit < 0x80) {
            if (char16_t(unit - u'A') < 26 && (unit | 0x20) == wanted)
                continue;
            return false;
        }
        if (QChar::toLower(char32_t(unit)) != wanted)
            return false;
    }
    return true;
}

// Finds lowerNeedle in the page as if it were lower-cased, without lower-casing the page: the
// scan jumps between occurrences of a caseless anchor character of the needle.
qsizetype indexOfFolded(QStringView page, QStringView lowerNeedle, qsizetype anchorAt,
                        qsizetype from) {
    const char16_t* text = page.utf16();
    const char16_t anchor = lowerNeedle[anchorAt].unicode();
    for (qsizetype at = from + anchorAt;
         (at = TextScan::next(text, at, page.size(), anchor)) < page.size(); ++at) {
        const qsizetype start = at - anchorAt;
        if (start + lowerNeedle.size() <= page.size() && equalsFolded(text + start, lowerNeedle))
            return start;
    }
    return -1;
}

} // namespace

EntryMatches RoomReading::find(QStringView lowerName) const {
    if (!text_)
        return {};
    return NameFinder({lowerName.toString()}).find(text_->names, text_->ascii).constFirst();
}

RoomReading readRoom(const QByteArray& body, const QByteArray& contentType,
                     const QStringList& lowerNames) {
    return readRoom(body, contentType, NameFinder(lowerNames));
}

RoomReading readRoom(const QByteArray& body, const QByteArray& contentType,
                     const NameFinder& finder) {
    static constexpr QStringView marker = u"online now:";
    static constexpr QStringView endTag = u"</font>";

    RoomReading room;
    auto text = std::make_shared<RoomReading::Text>();
    text->page = decodePage(body, contentType);
    // The page is the reading's own: its names part is lower-cased where it stands.
    char16_t* data = reinterpret_cast<char16_t*>(text->page.data());
    const QStringView page(data, text->page.size());
    // The line runs from the marker to the first end tag after it.
    const qsizetype begin = indexOfFolded(page, marker, marker.size() - 1, 0);
    if (begin < 0)
        return room;
    const qsizetype end = indexOfFolded(page, endTag, 0, begin + marker.size());
    if (end < 0)
        return room;
    room.hasLine_ = true;
    // The site's own figure stands before the first bar.
    const qsizetype bar = page.sliced(begin, end - begin).indexOf(u'|');
    if (bar >= 0) {
        const qsizetype from = begin + bar + 1;
        TextScan::NamesScan scan = TextScan::lowerNames(data + from, end - from);
        text->names = page.sliced(from, end - from);
        if (scan.growsAt >= 0) {
            text->grown = text->names.first(scan.growsAt) +
                          text->names.sliced(scan.growsAt).toString().toLower();
            text->names = text->grown;
            scan = TextScan::lowerNames(reinterpret_cast<char16_t*>(text->grown.data()),
                                        text->grown.size());
        }
        room.count_ = scan.entries;
        text->ascii = scan.ascii;
        room.list_ = Presence::displayList(text->names, scan.rightToLeft,
                                           RoomReading::ListCharsKept, room.listComplete_);
    }
    room.matches_ = finder.find(text->names, text->ascii);
    room.text_ = std::move(text);
    return room;
}
