#include "presence/textscan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

namespace TextScan {

qsizetype find(QStringView text, QStringView needle, qsizetype from) {
    const qsizetype n = needle.size();
    if (n < 2 || from < 0)
        return text.indexOf(needle, from);
#if defined(__SSE2__)
    const char16_t* data = text.utf16();
    const char16_t* wanted = needle.utf16();
    const qsizetype size = text.size();
    const __m128i first = _mm_set1_epi16(static_cast<short>(wanted[0]));
    const __m128i last = _mm_set1_epi16(static_cast<short>(wanted[n - 1]));
    qsizetype at = from;
    for (; at + n - 1 + 8 <= size; at += 8) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i tails =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + n - 1));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi16(heads, first), _mm_cmpeq_epi16(tails, last))));
        while (mask != 0) {
            const int lane = __builtin_ctz(mask) / 2;
            if (std::memcmp(data + at + lane + 1, wanted + 1, (n - 2) * sizeof(char16_t)) == 0)
                return at + lane;
            mask &= ~(3u << (lane * 2));
        }
    }
    return text.indexOf(needle, at);
#else
    return text.indexOf(needle, from);
#endif
}

QString toLower(QString text) {
    const auto* data = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    bool upper = false;
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] >= 0x80)
            return std::move(text).toLower();
        upper = upper || (data[i] >= u'A' && data[i] <= u'Z');
    }
    if (!upper)
        return text;
    for (QChar& c : text)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + 32);
    return text;
}

} // namespace TextScan
