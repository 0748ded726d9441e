// Finds the entries of a presence line that hold each name of a roster, every name in one pass
// over the line.
#pragma once

#include "presence/roomreading.h"

#include <QList>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

// An ASCII line is read another way where the processor can look up sixteen bytes at once
// (SSSE3): the places where the first characters of a name stand are sifted out sixteen at a
// time, by their two halves (the nibbles) in small tables, as Hyperscan's Teddy does, and
// only those are compared with the names. A finder's names are put in eight buckets;
// low[j][n] holds the buckets whose names have n as the low nibble of their character j,
// high[j][n] those with n as its high one.
struct NameSieve {
    // The characters of each name looked at: 1 to 3, as the shortest name allows; 0 when
    // no name is ASCII, so none is in an ASCII line.
    int prefix = 0;
    alignas(16) quint8 low[3][16] = {};
    alignas(16) quint8 high[3][16] = {};
    std::vector<qsizetype> buckets[8];
};

class NameFinder {
public:
    // The names as the line is read: lower-cased. An empty name, or one holding a "|", is in no
    // entry.
    explicit NameFinder(const QStringList& lowerNames);

    // The trimmed entries of `names` (the names part of a presence line, lower-cased, its entries
    // between the "|") holding each name, as views of `names`; `ascii` when all of it is.
    // Touches nothing but its own, so one finder may search on several threads.
    QList<EntryMatches> find(QStringView names, bool ascii = false) const;

    // The names it finds, as given.
    const QStringList& names() const { return names_; }

private:
    class Search;

    void build(const QList<qsizetype>& ids);
    // The column of a unit that is not ASCII.
    quint32 otherColumn(char16_t unit) const;
    template <bool Ascii> void run(QStringView names, Search& search) const;
    void buildSieve(const QList<qsizetype>& ids);
    void sift(QStringView names, Search& search) const;

    QStringList names_;
    // An Aho–Corasick automaton over the names' UTF-16 code units: one row of next states for
    // each state, one column for each ASCII unit, one for every unit no name holds, and one for
    // each other unit that some name holds; a state is the offset of its row. States that end a
    // name come last. No name holds a bar, so none is found across one.
    std::unique_ptr<quint32[]> next_;
    quint32 width_ = 0;
    quint32 firstEnding_ = 0;
    // The units beyond ASCII that names hold, in order: their columns follow OtherColumn.
    std::vector<char16_t> otherUnits_;
    // By state number (offset / width): the names it ends are ends_[endsFrom_[n]] up to
    // ends_[endsFrom_[n + 1]], and the next state along its failure links that ends a name is
    // shorter_[n] (0, the root, for none).
    std::vector<quint32> endsFrom_;
    std::vector<qsizetype> ends_;
    std::vector<quint32> shorter_;
    std::optional<NameSieve> sieve_;
    // Names too many or too long for the automaton, looked for one by one.
    QList<qsizetype> alone_;
    // Whether a name starts or ends with a blank, which no trimmed entry does: it matches only
    // within an entry.
    enum Edge : quint8 { BlankFirst = 1, BlankLast = 2 };
    std::vector<quint8> edges_;
};
