/*
 * Fills a roster from the friends file and writes it back, names only, so loaded friends start
 * "off" whatever they were before.
 */
#include "roster/rosterfile.h"

#include "base/textfile.h"
#include "roster/roster.h"

#include <QFileInfo>

namespace RosterFile {

void loadOrCreate(Roster& roster, const QDir& dir) {
    const QString path = dir.filePath(QString::fromUtf16(FileName));
    if (QFileInfo::exists(path)) {
        for (const QString& name : TextFile::readLines(path))
            roster.append(name);
        // An existing file is never rewritten here; only a missing one brings in the defaults.
        return;
    }
    roster.append(QStringLiteral("tavik"));
    roster.append(QStringLiteral("morlo"));
    save(roster, dir);
}

void save(const Roster& roster, const QDir& dir) {
    TextFile::writeLines(dir.filePath(QString::fromUtf16(FileName)), roster.names());
}

} // namespace RosterFile
