// Reads who is online from the chat page's "online now:" line.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

struct PresenceReading {
    // False when the page has no presence line: no "online now:" marker, or no "</font>" after it.
    bool found = false;
    // The names part of the line (after the site's figure), lower-cased; the entries view it, so
    // a reading is copied and moved whole.
    QString names;
    // Untrimmed, in page order.
    QList<QStringView> entries;
    qsizetype count = 0;
};

// The line runs from the marker to the first "</font>" after it; the site's own figure before
// the first "|" is skipped and the entries are counted here.
PresenceReading readPresence(QStringView page);
