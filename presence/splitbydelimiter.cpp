#include "presence/splitbydelimiter.h"

QList<QStringView> SplitByDelimiter(QChar delimiter, QStringView text, int limit) {
    QList<QStringView> pieces;
    const char16_t wanted = delimiter.unicode();
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    qsizetype start = 0;
    // Each pass looks for the next delimiter; the pass that finds none still counts and ends
    // the loop. A plain loop: the pieces are short, so a call per search would cost more.
    for (int passes = 0; passes < limit; ++passes) {
        qsizetype at = start;
        while (at < size && data[at] != wanted)
            ++at;
        if (at == size)
            break;
        if (at > start)
            pieces.append(text.sliced(start, at - start));
        start = at + 1;
    }
    if (start < size)
        pieces.append(text.sliced(start));
    return pieces;
}
