/*
 * Builds the whole mail for one arrival: sender, recipient, and a data block of headers, blank
 * line and body. Settings and names pass through withoutControls on their way into a header,
 * directly or inside headerText, so a line break in a name cannot open a header of its own. The
 * body travels as 7bit only when it is short printable US-ASCII, and as base64 otherwise.
 */
#include "notify/mailmessage.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

bool isPlainAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

constexpr qsizetype MaxLineLength = 998;
// Any header line must stay under 998 characters [RFC 5322 2.1.1].
constexpr qsizetype MaxPlainHeaderText = 900;

} // namespace

void parseRelay(const QString& relay, MailSettings& settings) {
    // "relay:2525" gives host "relay" and port 2525. A colon in first place is not split at, as
    // the host would be empty.
    const qsizetype colon = relay.lastIndexOf(u':');
    bool ok = false;
    const int port = colon > 0 ? relay.sliced(colon + 1).toInt(&ok) : 0;
    if (ok && port > 0 && port < 65536) {
        settings.relayHost = relay.first(colon);
        settings.relayPort = port;
    } else {
        settings.relayHost = relay;
        settings.relayPort = 25;
    }
}

QString withoutControls(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            c = u' ';
    return out;
}

QByteArray headerText(const QString& text) {
    const QString clean = withoutControls(text);
    if (isPlainAscii(clean) && clean.size() <= MaxPlainHeaderText)
        return clean.toLatin1();

    // An encoded-word is at most 75 characters [RFC 2047 2]; 45 bytes of UTF-8 stay well
    // inside that, and no character is split between two words.
    QByteArray out;
    QByteArray chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        // Readers drop the folding whitespace between adjacent encoded-words, so the pieces join
        // without a gap.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < clean.size(); ++i) {
        // A surrogate pair is taken as one unit of two, since half of it has no valid UTF-8 form.
        qsizetype length = clean.at(i).isHighSurrogate() && i + 1 < clean.size() ? 2 : 1;
        const QByteArray bytes = clean.sliced(i, length).toUtf8();
        // Flushing before the append keeps a chunk within 45 bytes: 60 characters of base64 plus
        // 12 of framing make 72.
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
        i += length - 1;
    }
    flush();
    return out;
}

MailMessage arrivalNotice(const MailSettings& settings, const QString& userName,
                          const QString& friendName, const QString& stamp, const QDateTime& now) {
    MailMessage message;
    message.from =
        withoutControls(settings.senderPrefix + userName + u'@' + settings.domain).toUtf8();
    message.to = withoutControls(settings.recipient).toUtf8();

    const QString body = withoutControls(friendName) + u"   "_s + stamp;
    // The stamp has not been through withoutControls; a control character in it fails this test
    // and sends the body as base64.
    const bool ascii = isPlainAscii(body);
    // A line of the message may hold 998 characters at most [RFC 5322 2.1.1]; a longer body line
    // goes base64-encoded, as one that is not US-ASCII does.
    const bool plain = ascii && body.size() <= MaxLineLength;
    QByteArray& data = message.data;
    data += "Date: " + now.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    data += "From: <" + message.from + ">\r\n";
    data += "To: <" + message.to + ">\r\n";
    data += "Subject: " + headerText(friendName + u" in chat now!"_s) + "\r\n";
    data += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' +
            withoutControls(settings.domain).toUtf8() + ">\r\n";
    data += "MIME-Version: 1.0\r\n";
    if (plain) {
        data += "Content-Type: text/plain; charset=us-ascii\r\n";
        data += "Content-Transfer-Encoding: 7bit\r\n\r\n";
        data += body.toLatin1() + "\r\n";
    } else {
        // Base64 passes any relay, 8BITMIME or not.
        data += ascii ? "Content-Type: text/plain; charset=us-ascii\r\n"
                      : "Content-Type: text/plain; charset=utf-8\r\n";
        data += "Content-Transfer-Encoding: base64\r\n\r\n";
        // The closing line break is encoded with the text; those added below only wrap the base64
        // at 76 characters, the MIME limit.
        const QByteArray encoded = (body + u"\r\n"_s).toUtf8().toBase64();
        for (qsizetype i = 0; i < encoded.size(); i += 76)
            data += encoded.mid(i, 76) + "\r\n";
    }
    return message;
}
