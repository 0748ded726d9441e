/*
 * Searches, measures, widens and lower-cases long text, in blocks of characters where SSE2 is
 * compiled in and one by one for what is left. The AVX2 helpers run only after canWide() has
 * agreed. Most just report how far they got, and narrower code goes on from there to find the
 * exact place. lowerNames() instead switches back and forth between block loops and single steps,
 * which share one Lowering object for the text, the counts and the flags. Both kinds of code must
 * judge a character alike, or the result would depend on where the blocks happen to fall.
 */
#include "presence/textscan.h"

#include "presence/presencematch.h"

#include <QChar>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace TextScan {

#if defined(__SSE2__)
namespace {

// AVX2 takes thirty-two characters at a time, in about as many steps as SSE2 takes sixteen.
bool canWide() {
    // The processor is asked on the first call and the answer kept. A function marked for AVX2 may
    // be entered only once this is true, since its instructions fault on a processor without them.
    static const bool can = __builtin_cpu_supports("avx2");
    return can;
}

// The unaligned load takes sixteen characters from any position, which the reads at one before and
// one after a block depend on.
__attribute__((target("avx2"))) __m256i wideLoad(const char16_t* text, qsizetype at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at));
}

// Skips blocks without the wanted character. The result is the start of the first block that holds
// it, or the point where fewer than thirty-two characters are left, so next() still has to look
// from there.
__attribute__((target("avx2"))) qsizetype nextWide(const char16_t* text, qsizetype from,
                                                   qsizetype to, char16_t wanted) {
    const __m256i pattern = _mm256_set1_epi16(static_cast<short>(wanted));
    for (; from + 32 <= to; from += 32) {
        const __m256i first = _mm256_cmpeq_epi16(wideLoad(text, from), pattern);
        const __m256i second = _mm256_cmpeq_epi16(wideLoad(text, from + 16), pattern);
        // testz ANDs its two arguments, so giving it the same value twice asks whether that value
        // is all zero.
        if (!_mm256_testz_si256(_mm256_or_si256(first, second), _mm256_or_si256(first, second)))
            break;
    }
    return from;
}

// The block part of plainEnd(), with the same tests. It returns the start of the block that holds
// the first offending character, not the character's own place.
__attribute__((target("avx2"))) qsizetype plainEndWide(const char16_t* text, qsizetype from,
                                                       qsizetype to) {
    const __m256i space = _mm256_set1_epi16(u' ');
    const __m256i bar = _mm256_set1_epi16(u'|');
    const __m256i first = _mm256_set1_epi16(0x20);
    const __m256i range = _mm256_set1_epi16(0x7E - 0x20);
    const __m256i zero = _mm256_setzero_si256();
    // Seventeen must be left for a block of sixteen, because its last character is judged by the
    // one after it. So text[to] is never loaded.
    for (; from + 17 <= to; from += 16) {
        const __m256i here = wideLoad(text, from);
        const __m256i before = wideLoad(text, from - 1);
        const __m256i after = wideLoad(text, from + 1);
        const __m256i spaceAfter = _mm256_cmpeq_epi16(after, space);
        const __m256i spaced = _mm256_and_si256(_mm256_cmpeq_epi16(before, space), spaceAfter);
        const __m256i betweenBars =
            _mm256_and_si256(_mm256_cmpeq_epi16(before, bar), _mm256_cmpeq_epi16(after, bar));
        // A bar is bad unless it has a space on both sides. A space is bad when another follows or
        // when it stands alone between two bars, so in "a  b" the first of the two spaces is
        // marked.
        __m256i bad = _mm256_andnot_si256(spaced, _mm256_cmpeq_epi16(here, bar));
        bad = _mm256_or_si256(bad, _mm256_and_si256(_mm256_cmpeq_epi16(here, space),
                                                    _mm256_or_si256(spaceAfter, betweenBars)));
        // The inner comparison marks characters within U+0020 to U+007E and the outer one inverts
        // that. U+007F gives 0x5F, less 0x5E leaves 1, so it is bad; U+001F wraps to 0xFFFF and
        // stays far above zero.
        bad = _mm256_or_si256(
            bad,
            _mm256_cmpeq_epi16(
                _mm256_cmpeq_epi16(_mm256_subs_epu16(_mm256_sub_epi16(here, first), range), zero),
                zero));
        if (!_mm256_testz_si256(bad, bad))
            break;
    }
    return from;
}

// Returns a multiple of thirty-two. A block with any byte of 0x80 or more is left unwritten for
// widenAscii() to take up.
__attribute__((target("avx2"))) qsizetype widenAsciiWide(const char* bytes, qsizetype size,
                                                         char16_t* out) {
    qsizetype at = 0;
    for (; at + 32 <= size; at += 32) {
        const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
        if (_mm256_movemask_epi8(chunk) != 0)
            break;
        // The widening instruction takes sixteen bytes, so the two halves of the block are widened
        // one after the other.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at),
                            _mm256_cvtepu8_epi16(_mm256_castsi256_si128(chunk)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at + 16),
                            _mm256_cvtepu8_epi16(_mm256_extracti128_si256(chunk, 1)));
    }
    return at;
}

} // namespace
#endif

// Each stage goes on where the one before stopped. With AVX2 and the first non-ASCII byte at 40 of
// 100, the wide stage does 32, the sixteen-byte stage none and the last loop 8, which returns 40.
qsizetype widenAscii(const char* bytes, qsizetype size, char16_t* out) {
    qsizetype at = 0;
#if defined(__SSE2__)
    if (canWide())
        at = widenAsciiWide(bytes, size, out);
    const __m128i zero = _mm_setzero_si128();
    for (; at + 16 <= size; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        if (_mm_movemask_epi8(chunk) != 0)
            break;
        // Interleaving with zero puts a zero byte above each character: 0x41 becomes the unit
        // 0x0041.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 8), _mm_unpackhi_epi8(chunk, zero));
    }
#endif
    // Where char is signed, bytes from 0x80 up are negative and would pass the test without the
    // cast.
    for (; at < size && static_cast<unsigned char>(bytes[at]) < 0x80; ++at)
        out[at] = static_cast<unsigned char>(bytes[at]);
    return at;
}

qsizetype next(const char16_t* text, qsizetype from, qsizetype to, char16_t wanted) {
#if defined(__SSE2__)
    // The wide scan stops before the thirty-two that hold it; the narrow one finds where.
    if (canWide())
        from = nextWide(text, from, to, wanted);
    const __m128i pattern = _mm_set1_epi16(static_cast<short>(wanted));
    const auto found = [&](qsizetype at) {
        return _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)),
                               pattern);
    };
    // Sixteen at a time, looked at together: most of a line holds none.
    for (; from + 16 <= to; from += 16)
        if (_mm_movemask_epi8(_mm_or_si128(found(from), found(from + 8))) != 0)
            break;
    // The mask has two bits for each character, hence the halving: a match in the fourth sets bits
    // 6 and 7, the lowest is 6, and the offset is 3.
    for (; from + 8 <= to; from += 8)
        if (const int mask = _mm_movemask_epi8(found(from)))
            return from + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
#endif
    // With SSE2 fewer than eight characters are left here; without it this loop does the whole
    // search.
    while (from < to && text[from] != wanted)
        ++from;
    return from;
}

qsizetype wordEnd(const char16_t* text, qsizetype from, qsizetype to) {
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(0x21);
    const __m128i range = _mm_set1_epi16(0x7E - 0x21);
    const __m128i bar = _mm_set1_epi16(u'|');
    const __m128i zero = _mm_setzero_si128();
    for (; from + 8 <= to; from += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
        // Unsigned: below U+0021 wraps around, so one saturating test covers both ends.
        const __m128i above = _mm_subs_epu16(_mm_sub_epi16(chunk, first), range);
        // A character belongs to the word when it is in range and is not the bar, which lies
        // inside the range at U+007C and so needs its own test.
        const __m128i word =
            _mm_andnot_si128(_mm_cmpeq_epi16(chunk, bar), _mm_cmpeq_epi16(above, zero));
        const int mask = _mm_movemask_epi8(word);
        // Inverting the mask also sets its upper sixteen bits, but as some lower bit is then set
        // too, the lowest one found always lies within the block.
        if (mask != 0xFFFF)
            return from + __builtin_ctz(static_cast<unsigned>(~mask)) / 2;
    }
#endif
    while (from < to && text[from] > 0x20 && text[from] < 0x7F && text[from] != u'|')
        ++from;
    return from;
}

// The character before `from` must be readable, so `from` cannot be the very start of a buffer.
// Read from 1, "ann | bob" passes to its end, while "ann |bob" stops at 4, the bar with no space
// after it.
qsizetype plainEnd(const char16_t* text, qsizetype from, qsizetype to) {
#if defined(__SSE2__)
    if (canWide())
        from = plainEndWide(text, from, to);
    const __m128i space = _mm_set1_epi16(u' ');
    const __m128i bar = _mm_set1_epi16(u'|');
    const __m128i first = _mm_set1_epi16(0x20);
    const __m128i range = _mm_set1_epi16(0x7E - 0x20);
    const __m128i zero = _mm_setzero_si128();
    const auto load = [text](qsizetype at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    };
    // Eight characters and the one that follows them. The last character of the range is therefore
    // always left to the loop below.
    for (; from + 9 <= to; from += 8) {
        const __m128i here = load(from);
        const __m128i before = load(from - 1);
        const __m128i after = load(from + 1);
        const __m128i spaceAfter = _mm_cmpeq_epi16(after, space);
        const __m128i spaced = _mm_and_si128(_mm_cmpeq_epi16(before, space), spaceAfter);
        const __m128i betweenBars =
            _mm_and_si128(_mm_cmpeq_epi16(before, bar), _mm_cmpeq_epi16(after, bar));
        __m128i bad = _mm_andnot_si128(spaced, _mm_cmpeq_epi16(here, bar));
        bad = _mm_or_si128(bad, _mm_and_si128(_mm_cmpeq_epi16(here, space),
                                              _mm_or_si128(spaceAfter, betweenBars)));
        // Unsigned: below U+0020 wraps around, so one saturating test covers both ends.
        bad = _mm_or_si128(
            bad,
            _mm_cmpeq_epi16(
                _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(here, first), range), zero), zero));
        if (const int mask = _mm_movemask_epi8(bad))
            return from + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; from < to; ++from) {
        const char16_t unit = text[from];
        const char16_t before = text[from - 1];
        // Past the end counts as 0, whatever the buffer holds there: a bar in last place ends the
        // plain run, a single space in last place does not.
        const char16_t after = from + 1 < to ? text[from + 1] : 0;
        // These are the tests of both block loops written out for one character; a change to one
        // has to be made in all three.
        if (unit < 0x20 || unit >= 0x7F || (unit == u'|' && (before != u' ' || after != u' ')) ||
            (unit == u' ' && (after == u' ' || (before == u'|' && after == u'|'))))
            break;
    }
    return from;
}

namespace {

// The state of one lowerNames() pass. It is filled there by position, so the order of the members
// matters.
struct Lowering {
    char16_t* text;
    qsizetype size;
    // Where the run of high surrogates that ends the text starts: QString::toLower leaves it be.
    qsizetype end;
    // Once a character has changed, QString::toLower turns a lone surrogate into U+FFFD.
    bool changed = false;
    qsizetype bars = 0;
    // Bars right before a bar.
    qsizetype doubleBars = 0;
    bool rightToLeft = false;
    bool ascii = true;

    // One character at i, a pair of surrogates as one; false where lower-casing would grow.
    bool step(qsizetype& i) {
        const char16_t unit = text[i];
        if (unit == u'|') {
            ++bars;
            doubleBars += i + 1 < size && text[i + 1] == u'|';
            ++i;
            return true;
        }
        if (unit < 0x80) {
            if (unit >= u'A' && unit <= u'Z') {
                text[i] = unit + 32;
                changed = true;
            }
            ++i;
            return true;
        }
        ascii = false;
        if (QChar::isSurrogate(unit)) {
            if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1]))
                return stepPair(i);
            // The flag follows the order of the text: a lone surrogate ahead of the first changed
            // character keeps its value, a later one is replaced.
            if (changed && i < end)
                text[i] = 0xFFFD;
            ++i;
            return true;
        }
        // i is not moved, so the caller can report this very place.
        if (unit == 0x0130)
            return false;
        const char32_t lower = QChar::toLower(char32_t(unit));
        if (lower != unit) {
            text[i] = static_cast<char16_t>(lower);
            changed = true;
        }
        look(lower);
        ++i;
        return true;
    }

    // step() has already checked that both halves are there. It always succeeds, and returns true
    // only so that step() can pass the result on.
    bool stepPair(qsizetype& i) {
        const char32_t c = QChar::surrogateToUcs4(text[i], text[i + 1]);
        const char32_t lower = QChar::toLower(c);
        if (lower != c) {
            // No letter changes planes.
            text[i] = QChar::highSurrogate(lower);
            text[i + 1] = QChar::lowSurrogate(lower);
            changed = true;
        }
        look(lower);
        i += 2;
        return true;
    }

    // Once the flag is set, neither lookup is made again. Hidden characters do not count, even
    // when they are right-to-left.
    void look(char32_t c) {
        if (!rightToLeft && Presence::isRightToLeft(c) && !Presence::isHidden(c))
            rightToLeft = true;
    }
};

#if defined(__SSE2__)
// Adds up eight signed lanes by folding them to four, two and one. A comparison yields -1 for a
// match, so three bars sum to -3, and callers subtract the sum to add 3.
qsizetype sum(__m128i lanes) {
    const __m128i pairs = _mm_madd_epi16(lanes, _mm_set1_epi16(1));
    const __m128i halves = _mm_add_epi32(pairs, _mm_srli_si128(pairs, 8));
    return _mm_cvtsi128_si32(_mm_add_epi32(halves, _mm_srli_si128(halves, 4)));
}

// Lower-cases plain ASCII and counts its bars sixteen characters at a time from i, up to the
// first sixteen that hold anything else.
void lowerAscii(Lowering& lowering, qsizetype& i) {
    char16_t* text = lowering.text;
    const __m128i notAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    // 'A' to 'Z' moved to the bottom of the signed range, to be told apart in one comparison.
    const __m128i toBottom = _mm_set1_epi16(static_cast<short>(0x8000 - u'A'));
    // 'A' moves to -32768 and 'Z' to -32743, both below the limit of -32742. '[' lands exactly on
    // the limit, and '@' wraps to 32767, so neither is taken for a capital.
    const __m128i upperEnd = _mm_set1_epi16(static_cast<short>(-0x8000 + 26));
    const __m128i toLower = _mm_set1_epi16(32);
    const __m128i bar = _mm_set1_epi16(u'|');
    __m128i bars = zero;
    __m128i doubleBars = zero;
    __m128i upper = zero;
    const auto load = [text](qsizetype at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    };
    // Besides returning the lowered characters, this gathers in `upper` whether any capital was
    // seen, which sets `changed` at the end.
    const auto lowered = [&](__m128i chunk) {
        const __m128i isUpper = _mm_cmplt_epi16(_mm_add_epi16(chunk, toBottom), upperEnd);
        upper = _mm_or_si128(upper, isUpper);
        return _mm_add_epi16(chunk, _mm_and_si128(isUpper, toLower));
    };
    int round = 0;
    const auto count = [&] {
        // Each lane grows by two a round at most: far below 2^15 between two counts.
        lowering.bars -= sum(bars);
        lowering.doubleBars -= sum(doubleBars);
        bars = doubleBars = zero;
        round = 0;
    };
    // Each character is compared with the next too, so one more must follow the sixteen.
    for (; i + 17 <= lowering.size; i += 16) {
        const __m128i first = load(i);
        const __m128i second = load(i + 8);
        // The loop leaves before anything of the block is counted or stored, so step() can start
        // at i without counting a bar twice.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(first, second), notAscii),
                                              zero)) != 0xFFFF)
            break;
        const __m128i firstBars = _mm_cmpeq_epi16(first, bar);
        const __m128i secondBars = _mm_cmpeq_epi16(second, bar);
        bars = _mm_add_epi16(bars, _mm_add_epi16(firstBars, secondBars));
        // A pair is counted at its first bar, so one that straddles two blocks counts once. The
        // character after the block may be of any kind, as it is only compared.
        doubleBars = _mm_add_epi16(
            doubleBars,
            _mm_add_epi16(_mm_and_si128(firstBars, _mm_cmpeq_epi16(load(i + 1), bar)),
                          _mm_and_si128(secondBars, _mm_cmpeq_epi16(load(i + 9), bar))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(text + i), lowered(first));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(text + i + 8), lowered(second));
        // A lane reaches at most 2 × 8192 = 16384 in size before it is emptied, half of what
        // sixteen signed bits hold.
        if (++round == 8192)
            count();
    }
    count();
    // Setting the flag only after the loop is soon enough: the blocks taken are pure ASCII, so no
    // surrogate in them needed it.
    lowering.changed = lowering.changed || _mm_movemask_epi8(upper) != 0;
}

// The same folding as sum(), with the two 128-bit halves added first because the remaining shifts
// work on one half.
__attribute__((target("avx2"))) qsizetype wideSum(__m256i lanes) {
    const __m256i pairs = _mm256_madd_epi16(lanes, _mm256_set1_epi16(1));
    const __m128i halves =
        _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
    const __m128i quarters = _mm_add_epi32(halves, _mm_srli_si128(halves, 8));
    return _mm_cvtsi128_si32(_mm_add_epi32(quarters, _mm_srli_si128(quarters, 4)));
}

// lowerAscii() thirty-two characters at a time, where the processor has AVX2.
__attribute__((target("avx2"))) void lowerAsciiWide(Lowering& lowering, qsizetype& i) {
    char16_t* text = lowering.text;
    const __m256i notAscii = _mm256_set1_epi16(static_cast<short>(0xFF80));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i toBottom = _mm256_set1_epi16(static_cast<short>(0x8000 - u'A'));
    const __m256i upperEnd = _mm256_set1_epi16(static_cast<short>(-0x8000 + 26));
    const __m256i toLower = _mm256_set1_epi16(32);
    const __m256i bar = _mm256_set1_epi16(u'|');
    __m256i bars = zero;
    __m256i doubleBars = zero;
    __m256i upper = zero;
    int round = 0;
    for (; i + 33 <= lowering.size; i += 32) {
        const __m256i first = wideLoad(text, i);
        const __m256i second = wideLoad(text, i + 16);
        if (!_mm256_testz_si256(_mm256_or_si256(first, second), notAscii))
            break;
        const __m256i firstBars = _mm256_cmpeq_epi16(first, bar);
        const __m256i secondBars = _mm256_cmpeq_epi16(second, bar);
        const __m256i firstNext = wideLoad(text, i + 1);
        const __m256i secondNext = wideLoad(text, i + 17);
        bars = _mm256_add_epi16(bars, _mm256_add_epi16(firstBars, secondBars));
        doubleBars = _mm256_add_epi16(
            doubleBars,
            _mm256_add_epi16(_mm256_and_si256(firstBars, _mm256_cmpeq_epi16(firstNext, bar)),
                             _mm256_and_si256(secondBars, _mm256_cmpeq_epi16(secondNext, bar))));
        // AVX2 has only a greater-than comparison for these lanes, so the operands stand the other
        // way round than in lowerAscii().
        const __m256i firstUpper = _mm256_cmpgt_epi16(upperEnd, _mm256_add_epi16(first, toBottom));
        const __m256i secondUpper =
            _mm256_cmpgt_epi16(upperEnd, _mm256_add_epi16(second, toBottom));
        upper = _mm256_or_si256(upper, _mm256_or_si256(firstUpper, secondUpper));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(text + i),
                            _mm256_add_epi16(first, _mm256_and_si256(firstUpper, toLower)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(text + i + 16),
                            _mm256_add_epi16(second, _mm256_and_si256(secondUpper, toLower)));
        // Each lane grows by two a round at most: far below 2^15 between two counts.
        if (++round == 8192) {
            lowering.bars -= wideSum(bars);
            lowering.doubleBars -= wideSum(doubleBars);
            bars = doubleBars = zero;
            round = 0;
        }
    }
    lowering.bars -= wideSum(bars);
    lowering.doubleBars -= wideSum(doubleBars);
    lowering.changed = lowering.changed || !_mm256_testz_si256(upper, upper);
}
#endif

} // namespace

// Entries come from the bar counts alone, without splitting: "|a||b|" has four bars, one right
// before another, and a bar at each end, so 4 + 1 - 1 - 1 - 1 = 2. Empty text has none.
NamesScan lowerNames(char16_t* text, qsizetype size) {
    Lowering lowering{text, size, size, false, 0, 0, false, true};
    while (lowering.end > 0 && QChar::isHighSurrogate(text[lowering.end - 1]))
        --lowering.end;
    NamesScan scan;
    qsizetype i = 0;
    // Block loops and single steps alternate, so one odd character costs a short slow stretch and
    // not the rest of the text. The block loops always leave at least one character, so every
    // round moves on.
    while (i < size) {
#if defined(__SSE2__)
        if (canWide())
            lowerAsciiWide(lowering, i);
        lowerAscii(lowering, i);
#endif
        // The characters that stopped the fast path, or the last few.
        for (const qsizetype stop = std::min(size, i + 32); i < stop;) {
            // A surrogate pair may carry i one past the stop, but never past size, as a pair is
            // only taken when both halves lie inside.
            if (!lowering.step(i)) {
                // The text before this place is already lower-cased, and the other fields keep
                // their defaults.
                scan.growsAt = i;
                return scan;
            }
        }
    }
    // Every bar ends a piece and a last one follows; the pieces before a bar, between two and
    // after one are empty.
    if (size > 0)
        scan.entries =
            lowering.bars + 1 - lowering.doubleBars - (text[0] == u'|') - (text[size - 1] == u'|');
    scan.rightToLeft = lowering.rightToLeft;
    scan.ascii = lowering.ascii;
    return scan;
}

} // namespace TextScan
