// What a chat page says of the room: how many are online, the list of them as the window shows
// it, and the entries that hold each friend's name. Made once per poll from the page's bytes; it
// touches nothing shared, so a big page is read on another thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

class NameFinder;

// The trimmed entries of the room that hold one name.
struct EntryMatches {
    // All of them, however many.
    qsizetype count = 0;
    // The first of them in page order, at most RoomReading::MatchesKept; views of the reading's
    // text, valid while a copy of the reading lives.
    QList<QStringView> first;
};

class RoomReading {
public:
    // The window never shows more of the list than this, even in a tool tip.
    static constexpr qsizetype ListCharsKept = 16 * 1024;
    // Nor more lines of friends online than this.
    static constexpr qsizetype MatchesKept = 500;

    // False when the page has no presence line ("online now:" and a "</font>" after it).
    bool hasLine() const { return hasLine_; }
    // Every entry of the line, even one that trims to nothing.
    qsizetype count() const { return count_; }
    // Every trimmed entry in page order, joined with " | ", cleaned for display (no controls or
    // invisible format characters), each entry isolated where a name is written right to left;
    // at most ListCharsKept characters of it.
    const QString& list() const { return list_; }
    bool listComplete() const { return listComplete_; }

    // The entries holding the i-th of the names the page was read for.
    const EntryMatches& matches(qsizetype i) const { return matches_.at(i); }
    qsizetype namesRead() const { return matches_.size(); }
    // The entries holding a name the page was not read for (a friend added meanwhile); the name
    // is lower-cased. An empty name is in no entry.
    EntryMatches find(QStringView lowerName) const;

private:
    friend RoomReading readRoom(const QByteArray&, const QByteArray&, const NameFinder&);
    struct Text;

    bool hasLine_ = false;
    qsizetype count_ = 0;
    QString list_;
    bool listComplete_ = true;
    QList<EntryMatches> matches_;
    // What the matches view, shared by every copy.
    std::shared_ptr<const Text> text_;
};

// Decodes the page (its Content-Type's charset, else its own meta tag, else UTF-8 or
// Windows-1252) and reads the room from it, searching it for each of `lowerNames` (lower-cased,
// as the page is read lower-cased).
RoomReading readRoom(const QByteArray& body, const QByteArray& contentType,
                     const QStringList& lowerNames);
// The same with the finder of those names, kept from poll to poll while they stay the same.
RoomReading readRoom(const QByteArray& body, const QByteArray& contentType,
                     const NameFinder& finder);
