/*
 * Maps a charset label to the converter name and code page that decode() needs, by a linear search
 * through a constant table. encodingFor() walks the entries and hasLabel() compares the label with
 * each word of an entry's list. There is no state to set up and nothing is allocated. The
 * comparison is exact, so case and surrounding blanks are not forgiven: "latin5" gives
 * windows-1254, "Latin5" gives none.
 */
#include "presence/legacycodec.h"

namespace LegacyCodec {
namespace {

struct Labelled {
    // Handed to the caller as it stands. A code page of 0, as for ISO-8859-10, makes the Windows
    // decode() return none, while the Unix one goes by the name alone.
    Encoding encoding;
    // Every label of the encoding, each followed by a space.
    QByteArrayView labels;
};

// The labels of the WHATWG Encoding Standard's legacy encodings, with what each decodes to. A
// few are read as a larger encoding, as browsers read them: ISO-8859-9 as Windows-1254,
// TIS-620 and ISO-8859-11 as Windows-874, GB2312 as GBK, EUC-KR as Windows-949. ISO-8859-8-I
// differs from ISO-8859-8 only in how it is laid out, not in its bytes.
constexpr Labelled Encodings[] = {
    {{"IBM866", 866}, "866 cp866 csibm866 ibm866 "},
    {{"ISO-8859-2", 28592},
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2 "},
    {{"ISO-8859-3", 28593},
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3 "},
    {{"ISO-8859-4", 28594},
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4 "},
    {{"ISO-8859-5", 28595},
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 "
     "iso88595 iso_8859-5 iso_8859-5:1988 "},
    {{"ISO-8859-6", 28596},
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
     "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987 "},
    {{"ISO-8859-7", 28597},
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 "
     "iso_8859-7 iso_8859-7:1987 sun_eu_greek "},
    {{"ISO-8859-8", 28598},
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 "
     "iso_8859-8 iso_8859-8:1988 visual csiso88598i iso-8859-8-i logical "},
    {{"ISO-8859-10", 0}, "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6 "},
    {{"ISO-8859-13", 28603}, "iso-8859-13 iso8859-13 iso885913 "},
    {{"ISO-8859-14", 0}, "iso-8859-14 iso8859-14 iso885914 "},
    {{"ISO-8859-15", 28605}, "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9 "},
    {{"ISO-8859-16", 0}, "iso-8859-16 "},
    {{"KOI8-R", 20866}, "cskoi8r koi koi8 koi8-r koi8_r "},
    {{"KOI8-U", 21866}, "koi8-ru koi8-u "},
    {{"macintosh", 10000}, "csmacintosh mac macintosh x-mac-roman "},
    {{"windows-874", 874}, "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874 "},
    {{"windows-1250", 1250}, "cp1250 windows-1250 x-cp1250 "},
    {{"windows-1251", 1251}, "cp1251 windows-1251 x-cp1251 "},
    {{"windows-1253", 1253}, "cp1253 windows-1253 x-cp1253 "},
    {{"windows-1254", 1254},
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 "
     "latin5 windows-1254 x-cp1254 "},
    {{"windows-1255", 1255}, "cp1255 windows-1255 x-cp1255 "},
    {{"windows-1256", 1256}, "cp1256 windows-1256 x-cp1256 "},
    {{"windows-1257", 1257}, "cp1257 windows-1257 x-cp1257 "},
    {{"windows-1258", 1258}, "cp1258 windows-1258 x-cp1258 "},
    {{"x-mac-cyrillic", 10017}, "x-mac-cyrillic x-mac-ukrainian "},
    {{"GBK", 936},
     "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk "},
    {{"GB18030", 54936}, "gb18030 "},
    {{"Big5", 950}, "big5 big5-hkscs cn-big5 csbig5 x-x-big5 "},
    {{"EUC-JP", 20932}, "cseucpkdfmtjapanese euc-jp x-euc-jp "},
    {{"ISO-2022-JP", 50220}, "csiso2022jp iso-2022-jp "},
    {{"Shift_JIS", 932}, "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis "},
    {{"windows-949", 949},
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 "
     "ksc_5601 windows-949 "},
};

// Compares whole words, so that "l" does not match "l2" nor "ibm866" the tail of "csibm866". For
// "cp866" in "866 cp866 ", the first word is at 0 to 3 and differs; the next starts at 4, ends at
// 9 and matches. An empty label matches nothing, as no list has two spaces in a row.
bool hasLabel(QByteArrayView labels, QByteArrayView label) {
    for (qsizetype at = 0; at < labels.size();) {
        // The space after the last label is required: without it indexOf would return -1, giving
        // sliced a negative length.
        const qsizetype end = labels.indexOf(' ', at);
        if (labels.sliced(at, end - at) == label)
            return true;
        // Past the last space this equals the list's size, which ends the loop.
        at = end + 1;
    }
    return false;
}

} // namespace

// The first entry holding the label wins, so a label belongs in one entry only. The returned name
// is a view of a string literal and stays valid after the call.
std::optional<Encoding> encodingFor(QByteArrayView label) {
    for (const Labelled& labelled : Encodings)
        if (hasLabel(labelled.labels, label))
            return labelled.encoding;
    return std::nullopt;
}

} // namespace LegacyCodec
