// Fast scans over long texts: a room's line runs to millions of characters. Kept over
// QStringMatcher and QString::toLower for what they save in a poll (see OnlineList::listText).
#pragma once

#include <QString>
#include <QStringView>

namespace TextScan {

// Where needle first occurs in text at or after from, or -1; as QStringView::indexOf, but
// filtering eight positions at a time by the needle's first and last character.
qsizetype find(QStringView text, QStringView needle, qsizetype from = 0);

// The text lower-cased as QString::toLower does it, with a quick path for plain ASCII.
QString toLower(QString text);

} // namespace TextScan
