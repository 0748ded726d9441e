// Fast scans over a presence line, which runs to millions of characters, and over the page it
// comes in: each looks at a character once, up to thirty-two at a time where the processor allows.
#pragma once

#include <QtGlobal>

namespace TextScan {

// Where `wanted` first stands in [from, to), or `to`.
qsizetype next(const char16_t* text, qsizetype from, qsizetype to, char16_t wanted);

// Where the first character in [from, to) that is not printable ASCII (U+0021 to U+007E) other
// than the bar stands, or `to`: the end of a word of a plain entry.
qsizetype wordEnd(const char16_t* text, qsizetype from, qsizetype to);

// Where the first character in [from, to) stands that keeps the names from reading as the room's
// list does, or `to`: so far they are plain ASCII, every bar with one space on each side, no two
// spaces in a row and no space alone between two bars. text[from - 1] is read too.
qsizetype plainEnd(const char16_t* text, qsizetype from, qsizetype to);

struct NamesScan {
    // The pieces between the "|", empty ones left out.
    qsizetype entries = 0;
    // A character that forDisplayLine() keeps is written right to left.
    bool rightToLeft = false;
    // Every character is ASCII.
    bool ascii = true;
    // Where lower-casing makes the text longer (U+0130 becomes two characters), and the scan
    // stopped; -1 when it never does.
    qsizetype growsAt = -1;
};

// Lower-cases the names part of a presence line in place, as QString::toLower does it, counts
// its entries and looks for right-to-left writing, in one pass.
NamesScan lowerNames(char16_t* text, qsizetype size);

// Widens the bytes from the first on, as long as they are ASCII, into `out` (which has room for
// `size` units); returns how many were.
qsizetype widenAscii(const char* bytes, qsizetype size, char16_t* out);

} // namespace TextScan
