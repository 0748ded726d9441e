// The work of a poll that needs no window: decoding the page, reading and matching it.
#pragma once

#include "presence/presencematch.h"

#include <QByteArray>

struct PollReading {
    bool found = false;
    Presence::OnlineList online;
    // findAll() for the roster's names as they were when the work began.
    QList<QList<qsizetype>> matches;
    // The list text as the window shows it: displayList().
    QString displayListText;
};

// Touches nothing shared, so a big page can be read on another thread.
PollReading readPoll(const QByteArray& body, const QByteArray& contentType,
                     const QStringList& lowerNames);
