#include "presence/namefinder.h"

#include "presence/presencematch.h"
#include "presence/textscan.h"

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVIK_SIEVE 1
#endif

namespace {

// Cells of the automaton at most (four megabytes): names beyond are looked for one by one.
constexpr qsizetype MaxCells = qsizetype(1) << 20;
// The columns of the ASCII units are the units themselves; the column after them stands for
// every unit no name holds, and the other units that names hold follow.
constexpr quint32 OtherColumn = 128;
// Characters of a line from which a table of every unit's column pays.
constexpr qsizetype LongText = 16 * 1024;

// Runs the automaton from `state` over text from i on, up to where a state ends a name: there
// it returns, or at `size`. Kept apart from the reporting, so that all it needs stays in
// registers.
template <typename Column>
Q_NEVER_INLINE qsizetype runToEnding(const char16_t* text, qsizetype i, qsizetype size,
                                     const quint32* next, std::size_t firstEnding,
                                     std::size_t& state, Column column) {
    std::size_t s = state;
    const auto ends = [&](qsizetype at) {
        s = next[s + column(text[at])];
        return s >= firstEnding;
    };
    // Four at a time: the loop's own count and test are a third of the work otherwise.
    for (; i + 4 <= size; i += 4)
        for (qsizetype k = 0; k < 4; ++k)
            if (ends(i + k)) {
                state = s;
                return i + k;
            }
    for (; i < size; ++i)
        if (ends(i))
            break;
    state = s;
    return i;
}

#if defined(TAVIK_SIEVE)
bool canShuffleBytes() {
    static const bool can = __builtin_cpu_supports("ssse3");
    return can;
}

bool canShuffleWide() {
    static const bool can = __builtin_cpu_supports("avx2");
    return can;
}

// The low and high nibbles of sixteen places.
struct Nibbles {
    __m128i low;
    __m128i high;
};

// Those of text[at, at + 16); the line is ASCII, so each unit packs into one byte as it is.
__attribute__((target("ssse3"))) Nibbles nibblesAt(const char16_t* text, qsizetype at) {
    const auto load = [text](qsizetype from) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
    };
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i bytes = _mm_packus_epi16(load(at), load(at + 8));
    return {_mm_and_si128(bytes, nibble), _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble)};
}

// The places shifted on by `by` (1 or 2), the next sixteen's first ones shifted in.
template <int By>
__attribute__((target("ssse3"))) Nibbles shifted(const Nibbles& here, const Nibbles& next) {
    return {_mm_alignr_epi8(next.low, here.low, By), _mm_alignr_epi8(next.high, here.high, By)};
}

// The buckets that have a name with the character of a place in the column of the tables.
__attribute__((target("ssse3"))) __m128i holds(__m128i low, __m128i high, const Nibbles& places) {
    return _mm_and_si128(_mm_shuffle_epi8(low, places.low), _mm_shuffle_epi8(high, places.high));
}

// Thirty-two places at a time, as sieveRun() below sifts sixteen: where the processor has
// AVX2, which takes most of a long line in half the steps.
struct WideNibbles {
    __m256i low;
    __m256i high;
};

__attribute__((target("avx2"))) WideNibbles wideNibblesAt(const char16_t* text, qsizetype at) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + 16));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    // Packing works in halves of sixteen bytes; the quarters are put back in the line's order.
    const __m256i bytes =
        _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0b11'01'10'00);
    return {_mm256_and_si256(bytes, nibble), _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)};
}

template <int By>
__attribute__((target("avx2"))) WideNibbles wideShifted(const WideNibbles& here,
                                                        const WideNibbles& next) {
    // Byte shifts work in halves too: the upper half takes its bytes from the next places.
    return {
        _mm256_alignr_epi8(_mm256_permute2x128_si256(here.low, next.low, 0x21), here.low, By),
        _mm256_alignr_epi8(_mm256_permute2x128_si256(here.high, next.high, 0x21), here.high, By)};
}

__attribute__((target("avx2"))) __m256i wideHolds(__m256i low, __m256i high,
                                                  const WideNibbles& places) {
    return _mm256_and_si256(_mm256_shuffle_epi8(low, places.low),
                            _mm256_shuffle_epi8(high, places.high));
}

template <int Prefix, typename Check>
__attribute__((target("avx2"))) qsizetype wideSieveRun(const char16_t* text, qsizetype size,
                                                       const quint8 (&low)[3][16],
                                                       const quint8 (&high)[3][16], Check check) {
    __m256i lows[Prefix];
    __m256i highs[Prefix];
    for (int j = 0; j < Prefix; ++j) {
        lows[j] =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low[j])));
        highs[j] =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(high[j])));
    }
    const __m256i zero = _mm256_setzero_si256();
    qsizetype at = 0;
    if (size < 64)
        return at;
    WideNibbles here = wideNibblesAt(text, 0);
    for (; at + 64 <= size; at += 32) {
        const WideNibbles next = wideNibblesAt(text, at + 32);
        __m256i found = wideHolds(lows[0], highs[0], here);
        if constexpr (Prefix > 1)
            found =
                _mm256_and_si256(found, wideHolds(lows[1], highs[1], wideShifted<1>(here, next)));
        if constexpr (Prefix > 2)
            found =
                _mm256_and_si256(found, wideHolds(lows[2], highs[2], wideShifted<2>(here, next)));
        here = next;
        unsigned places = ~unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(found, zero)));
        if (places == 0)
            continue;
        alignas(32) quint8 buckets[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(buckets), found);
        for (; places != 0; places &= places - 1) {
            const int place = __builtin_ctz(places);
            check(at + place, buckets[place]);
        }
    }
    return at;
}

// Sifts text from 0 on, sixteen places at a time, for where a name of the sieve may start, and
// hands each such place to `check` with the buckets whose names may start there. Returns where
// it stopped: the last places, fewer than sixteen and the prefix's length, are left.
template <int Prefix, typename Check>
__attribute__((target("ssse3"))) qsizetype sieveRun(const char16_t* text, qsizetype size,
                                                    const quint8 (&low)[3][16],
                                                    const quint8 (&high)[3][16], Check check) {
    __m128i lows[Prefix];
    __m128i highs[Prefix];
    for (int j = 0; j < Prefix; ++j) {
        lows[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(low[j]));
        highs[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(high[j]));
    }
    const __m128i zero = _mm_setzero_si128();
    qsizetype at = 0;
    const auto report = [&](__m128i found) {
        unsigned places = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(found, zero))) & 0xFFFF;
        if (places == 0)
            return;
        alignas(16) quint8 buckets[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(buckets), found);
        for (; places != 0; places &= places - 1) {
            const int place = __builtin_ctz(places);
            check(at + place, buckets[place]);
        }
    };
    // The places one and two further on are this sixteen's, with the next sixteen's first
    // ones shifted in: each character is packed and split once.
    if (size >= 32) {
        Nibbles here = nibblesAt(text, 0);
        for (; at + 32 <= size; at += 16) {
            const Nibbles next = nibblesAt(text, at + 16);
            __m128i found = holds(lows[0], highs[0], here);
            if constexpr (Prefix > 1)
                found = _mm_and_si128(found, holds(lows[1], highs[1], shifted<1>(here, next)));
            if constexpr (Prefix > 2)
                found = _mm_and_si128(found, holds(lows[2], highs[2], shifted<2>(here, next)));
            report(found);
            here = next;
        }
    }
    for (; at + 16 + Prefix - 1 <= size; at += 16) {
        __m128i found = _mm_set1_epi8(-1);
        for (int j = 0; j < Prefix; ++j)
            found = _mm_and_si128(found, holds(lows[j], highs[j], nibblesAt(text, at + j)));
        report(found);
    }
    return at;
}
#endif

} // namespace

// What the search has found so far, and the entry it is in.
class NameFinder::Search {
public:
    Search(const NameFinder& finder, QStringView names, QList<EntryMatches>& found)
        : finder_(finder)
        , names_(names)
        , text_(names.utf16())
        , found_(found)
        , lastEntry_(found.size(), -1) {}

    // Name `id` occurs up to `end`, in order of `end`; true when that is in an entry not counted
    // for it yet.
    bool take(qsizetype id, qsizetype end) {
        const qsizetype start = end - finder_.names_[id].size();
        moveTo(end - 1);
        if (lastEntry_[id] == entryStart_)
            return false;
        if (const quint8 edges = finder_.edges_[id]) {
            trim();
            const qsizetype trimmedStart = trimmed_.utf16() - text_;
            if ((edges & BlankFirst) && start < trimmedStart)
                return false;
            if ((edges & BlankLast) && end > trimmedStart + trimmed_.size())
                return false;
        }
        lastEntry_[id] = entryStart_;
        EntryMatches& matches = found_[id];
        ++matches.count;
        if (matches.first.size() < RoomReading::MatchesKept) {
            trim();
            matches.first.append(trimmed_);
        }
        return true;
    }

    // Where the entry of the last match ends.
    qsizetype entryEnd() {
        trim();
        return entryEnd_;
    }

private:
    // To the entry holding `at`; no bar lies between a match's first and last character.
    void moveTo(qsizetype at) {
        if (entryEnd_ >= 0) {
            if (at < entryEnd_)
                return;
            entryStart_ = scanned_ = entryEnd_ + 1;
            entryEnd_ = -1;
        }
        for (qsizetype bar; (bar = TextScan::next(text_, scanned_, at, u'|')) < at;) {
            entryStart_ = scanned_ = bar + 1;
            entryEnd_ = -1;
        }
        scanned_ = at;
    }

    void trim() {
        if (entryEnd_ >= 0)
            return;
        entryEnd_ = TextScan::next(text_, scanned_, names_.size(), u'|');
        trimmed_ = Presence::trimEntry(names_.sliced(entryStart_, entryEnd_ - entryStart_));
    }

    const NameFinder& finder_;
    QStringView names_;
    const char16_t* text_;
    QList<EntryMatches>& found_;
    // For each name, where the last entry counted for it starts.
    std::vector<qsizetype> lastEntry_;
    // Bars looked for up to here.
    qsizetype scanned_ = 0;
    qsizetype entryStart_ = 0;
    // Where the entry ends, and the entry trimmed, once needed; -1 before.
    qsizetype entryEnd_ = -1;
    QStringView trimmed_;
};

NameFinder::NameFinder(const QStringList& lowerNames)
    : names_(lowerNames)
    , edges_(lowerNames.size(), 0) {
    QList<qsizetype> ids;
    QSet<char16_t> seen;
    qsizetype states = 1;
    qsizetype columns = OtherColumn + 1;
    for (qsizetype id = 0; id < names_.size(); ++id) {
        const QString& name = names_[id];
        if (name.isEmpty() || name.contains(u'|'))
            continue;
        edges_[id] = (Presence::isBlank(name.front()) ? BlankFirst : 0) |
                     (Presence::isBlank(name.back()) ? BlankLast : 0);
        if ((states + name.size()) * columns > MaxCells) {
            alone_.append(id);
            continue;
        }
        QVarLengthArray<char16_t, 64> added;
        for (QChar c : name)
            if (c.unicode() >= 0x80 && !seen.contains(c.unicode())) {
                seen.insert(c.unicode());
                added.append(c.unicode());
            }
        if ((states + name.size()) * (columns + added.size()) > MaxCells) {
            for (char16_t unit : added)
                seen.remove(unit);
            alone_.append(id);
            continue;
        }
        states += name.size();
        columns += added.size();
        ids.append(id);
    }
    if (!ids.isEmpty()) {
        build(ids);
        buildSieve(ids);
    }
}

void NameFinder::buildSieve(const QList<qsizetype>& ids) {
#if defined(TAVIK_SIEVE)
    if (!canShuffleBytes())
        return;
    NameSieve& sieve = sieve_.emplace();
    qsizetype shortest = 3;
    int bucket = 0;
    for (qsizetype id : ids) {
        const QString& name = names_[id];
        if (!std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; }))
            continue;
        shortest = std::min(shortest, name.size());
        sieve.buckets[bucket].push_back(id);
        bucket = (bucket + 1) % 8;
    }
    sieve.prefix = int(shortest);
    if (sieve.buckets[0].empty())
        sieve.prefix = 0;
    for (int b = 0; b < 8; ++b)
        for (qsizetype id : sieve.buckets[b])
            for (int j = 0; j < sieve.prefix; ++j) {
                const char16_t unit = names_[id][j].unicode();
                sieve.low[j][unit & 0x0F] |= quint8(1u << b);
                sieve.high[j][unit >> 4] |= quint8(1u << b);
            }
#else
    Q_UNUSED(ids);
#endif
}

void NameFinder::sift(QStringView names, Search& search) const {
#if defined(TAVIK_SIEVE)
    const NameSieve& sieve = *sieve_;
    const char16_t* text = names.utf16();
    const qsizetype size = names.size();
    const auto check = [&](qsizetype at, unsigned buckets) {
        for (; buckets != 0; buckets &= buckets - 1)
            for (qsizetype id : sieve.buckets[__builtin_ctz(buckets)]) {
                const QString& name = names_[id];
                if (name.size() <= size - at &&
                    std::equal(name.utf16(), name.utf16() + name.size(), text + at))
                    search.take(id, at + name.size());
            }
    };
    // Thirty-two places at a time where the processor can, then sixteen; returns where that
    // stopped.
    const auto run = [&]<int Prefix>() {
        const qsizetype wide =
            canShuffleWide() ? wideSieveRun<Prefix>(text, size, sieve.low, sieve.high, check) : 0;
        return wide + sieveRun<Prefix>(
                          text + wide, size - wide, sieve.low, sieve.high,
                          [&](qsizetype place, unsigned buckets) { check(wide + place, buckets); });
    };
    qsizetype at = 0;
    switch (sieve.prefix) {
    case 0:
        return;
    case 1:
        at = run.template operator()<1>();
        break;
    case 2:
        at = run.template operator()<2>();
        break;
    default:
        at = run.template operator()<3>();
        break;
    }
    for (; at < size; ++at)
        check(at, 0xFF);
#else
    Q_UNUSED(names);
    Q_UNUSED(search);
#endif
}

quint32 NameFinder::otherColumn(char16_t unit) const {
    const auto at = std::lower_bound(otherUnits_.cbegin(), otherUnits_.cend(), unit);
    return at != otherUnits_.cend() && *at == unit ? OtherColumn + 1 + (at - otherUnits_.cbegin())
                                                   : OtherColumn;
}

void NameFinder::build(const QList<qsizetype>& ids) {
    qsizetype most = 1;
    for (qsizetype id : ids) {
        most += names_[id].size();
        for (QChar c : names_[id])
            if (c.unicode() >= 0x80)
                otherUnits_.push_back(c.unicode());
    }
    std::sort(otherUnits_.begin(), otherUnits_.end());
    otherUnits_.erase(std::unique(otherUnits_.begin(), otherUnits_.end()), otherUnits_.end());
    width_ = OtherColumn + 1 + otherUnits_.size();
    const std::size_t width = width_;
    const auto columnOf = [this](char16_t unit) -> std::size_t {
        return unit < 0x80 ? unit : otherColumn(unit);
    };

    // The trie of the names: 0 (the root) stands for none, as no state leads to it.
    struct State {
        quint32 firstChild = 0;
        quint32 sibling = 0;
        char16_t unit = 0;
        quint32 ownEnds = 0;
        quint32 fail = 0;
        quint32 shorter = 0;
        quint32 number = 0;
    };
    std::vector<State> trie(most);
    std::vector<quint32> endOf(ids.size());
    quint32 states = 1;
    for (qsizetype k = 0; k < ids.size(); ++k) {
        quint32 state = 0;
        for (QChar c : names_[ids[k]]) {
            quint32 child = trie[state].firstChild;
            while (child != 0 && trie[child].unit != c.unicode())
                child = trie[child].sibling;
            if (child == 0) {
                child = states++;
                trie[child].unit = c.unicode();
                trie[child].sibling = std::exchange(trie[state].firstChild, child);
            }
            state = child;
        }
        endOf[k] = state;
        ++trie[state].ownEnds;
    }

    // Breadth first, a state's failure link is complete before its own row is made: the row is
    // the link's, but for the state's own children. The states that end a name are numbered
    // from the back, so that they come last.
    next_.reset(new quint32[most * width]);
    std::vector<quint32> stateAt(most);
    std::vector<quint32> queue{0};
    queue.reserve(states);
    quint32 front = 1;
    quint32 back = most;
    for (qsizetype k = 0; k < qsizetype(queue.size()); ++k) {
        const State& state = trie[queue[k]];
        quint32* row = &next_[state.number * width];
        const quint32* failRow = &next_[trie[state.fail].number * width];
        if (k == 0)
            std::fill_n(row, width, 0u);
        else
            std::copy_n(failRow, width, row);
        for (quint32 child = state.firstChild; child != 0; child = trie[child].sibling) {
            State& next = trie[child];
            const std::size_t column = columnOf(next.unit);
            next.fail = k == 0 ? 0 : stateAt[failRow[column] / width];
            const State& fail = trie[next.fail];
            next.shorter = fail.ownEnds != 0 ? next.fail : fail.shorter;
            next.number = next.ownEnds != 0 || next.shorter != 0 ? --back : front++;
            stateAt[next.number] = child;
            row[column] = next.number * width;
            queue.push_back(child);
        }
    }
    firstEnding_ = back * width;

    shorter_.assign(most, 0);
    endsFrom_.assign(most + 1, 0);
    for (quint32 state : queue) {
        shorter_[trie[state].number] = trie[trie[state].shorter].number;
        endsFrom_[trie[state].number + 1] = trie[state].ownEnds;
    }
    for (qsizetype n = 0; n < most; ++n)
        endsFrom_[n + 1] += endsFrom_[n];
    ends_.resize(ids.size());
    std::vector<quint32> filled(endsFrom_.begin(), endsFrom_.end() - 1);
    for (qsizetype k = 0; k < ids.size(); ++k)
        ends_[filled[trie[endOf[k]].number]++] = ids[k];
}

template <bool Ascii> void NameFinder::run(QStringView names, Search& search) const {
    const auto report = [&](std::size_t state, qsizetype end) {
        for (quint32 n = state / width_; n != 0; n = shorter_[n])
            for (quint32 k = endsFrom_[n]; k < endsFrom_[n + 1]; ++k)
                search.take(ends_[k], end);
    };
    const auto runWith = [&](auto column) {
        std::size_t state = 0;
        for (qsizetype i = 0; (i = runToEnding(names.utf16(), i, names.size(), next_.get(),
                                               firstEnding_, state, column)) < names.size();
             ++i)
            report(state, i + 1);
    };
    if constexpr (Ascii) {
        runWith([](char16_t unit) -> std::size_t { return unit; });
    } else if (names.size() < LongText) {
        runWith([this](char16_t unit) -> std::size_t {
            return unit < 0x80 ? unit : otherColumn(unit);
        });
    } else {
        // A long line beyond ASCII (a room of Cyrillic or Chinese names) pays for a column for
        // every unit many times over.
        std::vector<quint16> columns(0x10000, OtherColumn);
        for (char16_t unit = 0; unit < 0x80; ++unit)
            columns[unit] = unit;
        for (std::size_t k = 0; k < otherUnits_.size(); ++k)
            columns[otherUnits_[k]] = OtherColumn + 1 + k;
        runWith([&columns](char16_t unit) -> std::size_t { return columns[unit]; });
    }
}

QList<EntryMatches> NameFinder::find(QStringView names, bool ascii) const {
    QList<EntryMatches> found(names_.size());
    if (names.isEmpty())
        return found;
    if (next_) {
        Search search(*this, names, found);
        if (ascii && sieve_)
            sift(names, search);
        else if (ascii)
            run<true>(names, search);
        else
            run<false>(names, search);
    }
    for (qsizetype id : alone_) {
        Search search(*this, names, found);
        const QString& name = names_[id];
        for (qsizetype from = 0, at; (at = names.indexOf(name, from)) >= 0;)
            from = search.take(id, at + name.size()) ? search.entryEnd() : at + 1;
    }
    return found;
}
