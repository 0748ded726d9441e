#include "presence/pagedecoder.h"

#include "presence/legacycodec.h"
#include "presence/textscan.h"

#include <QStringDecoder>

#include <algorithm>
#include <iterator>

namespace {

bool isCharsetChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
}

// Windows-1252 is what browsers read for these labels [WHATWG Encoding, "windows-1252"], and the
// 8-bit text of most older pages. It is decoded here, since not every build of Qt knows it (the
// Windows one has no ICU).
bool isWindows1252(QByteArrayView charset) {
    static constexpr QByteArrayView labels[] = {
        "windows-1252", "cp1252", "x-cp1252",   "iso-8859-1",  "iso8859-1",
        "iso_8859-1",   "latin1", "l1",         "us-ascii",    "ascii",
        "cp819",        "ibm819", "iso-ir-100", "csisolatin1", "ansi_x3.4-1968"};
    return std::find(std::begin(labels), std::end(labels), charset) != std::end(labels);
}

QString fromWindows1252(QByteArrayView bytes) {
    // 0x80 to 0x9F; the five unassigned bytes stay C1 controls, as browsers keep them.
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text = QString::fromLatin1(bytes);
    for (QChar& c : text)
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9F)
            c = QChar(high[c.unicode() - 0x80]);
    return text;
}

// UTF-8 read as a decoder with these flags reads it, its leading ASCII, most of a page, widened
// at once. The decoder reads what follows on its own, where a BOM is text, as in one pass.
QString fromUtf8(QByteArrayView body, QStringConverter::Flags flags, bool* error = nullptr) {
    QStringDecoder decoder(QStringConverter::Utf8, flags);
    QString text(decoder.requiredSpace(body.size()), Qt::Uninitialized);
    const qsizetype ascii =
        TextScan::widenAscii(body.data(), body.size(), reinterpret_cast<char16_t*>(text.data()));
    if (ascii > 0)
        decoder = QStringDecoder(QStringConverter::Utf8,
                                 flags | QStringConverter::Flag::ConvertInitialBom);
    const QChar* end = decoder.appendToBuffer(text.data() + ascii, body.sliced(ascii));
    text.truncate(end - text.constData());
    if (error)
        *error = decoder.hasError();
    return text;
}

bool tryDecode(QByteArrayView body, QByteArrayView charset, QString& text) {
    if (charset.isEmpty())
        return false;
    // Most pages say this: decoded at once, without a look through every legacy label.
    if (charset == "utf-8" || charset == "utf8") {
        text = fromUtf8(body, QStringConverter::Flag::Default);
        return true;
    }
    if (isWindows1252(charset)) {
        text = fromWindows1252(body);
        return true;
    }
    if (const auto encoding = LegacyCodec::encodingFor(charset)) {
        if (std::optional<QString> decoded = LegacyCodec::decode(body, *encoding)) {
            text = std::move(*decoded);
            return true;
        }
    }
    // Qt's own converters: the UTF-8, UTF-16 and UTF-32 ones everywhere, and with ICU (on Linux)
    // any other encoding ICU knows by that name.
    QStringDecoder decoder(charset.toByteArray().constData());
    if (!decoder.isValid())
        return false;
    text = decoder(body);
    return true;
}

} // namespace

QByteArray charsetOf(QByteArrayView text) {
    const QByteArray lower = text.toByteArray().toLower();
    qsizetype at = lower.indexOf("charset");
    if (at < 0)
        return {};
    at += 7;
    while (at < lower.size() && (lower[at] == ' ' || lower[at] == '='))
        ++at;
    if (at < lower.size() && (lower[at] == '"' || lower[at] == '\''))
        ++at;
    qsizetype end = at;
    while (end < lower.size() && isCharsetChar(lower[end]))
        ++end;
    return lower.sliced(at, end - at);
}

QString decodePage(const QByteArray& body, const QByteArray& contentType) {
    QString text;
    if (tryDecode(body, charsetOf(contentType), text))
        return text;
    // A meta charset stands in the head, near the top of the page.
    if (tryDecode(body,
                  charsetOf(QByteArrayView(body).first(std::min<qsizetype>(body.size(), 2048))),
                  text))
        return text;
    bool error = false;
    text = fromUtf8(body, QStringConverter::Flag::Stateless, &error);
    if (!error)
        return text;
    return fromWindows1252(body);
}
