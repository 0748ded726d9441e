// The mail module: libcurl and what it pulls in are loaded only when the first mail goes out.
#include "notify/smtpexchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

QString duration(std::chrono::milliseconds limit) {
    if (limit.count() % 60000 == 0)
        return u"%1 min"_s.arg(limit.count() / 60000);
    return u"%1 s"_s.arg(std::chrono::ceil<std::chrono::seconds>(limit).count());
}

size_t readBody(char* buffer, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<SmtpExchange*>(user);
    const size_t room = size * count;
    const size_t left = static_cast<size_t>(exchange->data.size() - exchange->sent);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, exchange->data.constData() + exchange->sent, n);
    exchange->sent += static_cast<qsizetype>(n);
    if (exchange->sent < exchange->data.size()) {
        exchange->expect(u"take the message"_s, exchange->timeouts.dataBlock);
    } else if (!exchange->finalSent) {
        // The last block is out and libcurl adds the final "."; the relay stores the mail before
        // it answers.
        exchange->finalSent = true;
        exchange->expect(u"confirm the mail"_s, exchange->timeouts.dataEnd);
    }
    return n;
}

// Follows the dialogue to know which reply is awaited, and keeps the relay's first refusal
// (a 4xx or 5xx reply), which says why it refused.
int watchDialogue(CURL*, curl_infotype type, char* text, size_t size, void* user) {
    auto* exchange = static_cast<SmtpExchange*>(user);
    const QByteArray line = QByteArray(text, static_cast<qsizetype>(size)).trimmed();
    if (type == CURLINFO_TEXT && line.startsWith("Connected to ")) {
        exchange->expect(u"greet"_s, exchange->timeouts.reply);
    } else if (type == CURLINFO_HEADER_OUT && !line.isEmpty()) {
        // A command alone on its line (DATA, STARTTLS, QUIT) has no space after it.
        const qsizetype space = line.indexOf(' ');
        const QString command = QString::fromLatin1(space < 0 ? line : line.first(space));
        if (exchange->tlsAgreed)
            exchange->tlsUp = true;
        exchange->startTlsSent = command == u"STARTTLS"_s;
        exchange->expect(u"answer "_s + command, command == u"DATA"_s ? exchange->timeouts.dataStart
                                                                      : exchange->timeouts.reply);
    } else if (type == CURLINFO_HEADER_IN && !line.isEmpty()) {
        if ((line[0] == '4' || line[0] == '5') && exchange->refusal.isEmpty())
            exchange->refusal = line;
        const bool last = line.size() < 4 || line[3] != '-';
        if (exchange->startTlsSent && line.startsWith("220"))
            exchange->tlsAgreed = true;
        if (line.startsWith("354")) {
            exchange->expect(u"take the message"_s, exchange->timeouts.dataBlock);
        } else if (last && exchange->finalSent && !exchange->stored) {
            exchange->stored = line[0] == '2';
            exchange->awaited.clear();
        } else if (last) {
            exchange->awaited.clear();
        } else {
            exchange->stepStart = Clock::now();
        }
    }
    return 0;
}

// libcurl calls this about once a second, whatever the relay does.
int checkStep(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* exchange = static_cast<SmtpExchange*>(user);
    if (exchange->awaited.isEmpty() || Clock::now() - exchange->stepStart <= exchange->stepLimit)
        return 0;
    exchange->overdue =
        u"the relay did not "_s + exchange->awaited + u" within "_s + duration(exchange->stepLimit);
    return 1;
}

} // namespace

namespace {

// One attempt over one connection, encrypted where the relay offers it (useSsl) or in clear.
CURLcode perform(SmtpExchange& exchange, long useSsl, char* errorBuffer) {
    CURL* curl = curl_easy_init();
    if (!curl)
        return CURLE_FAILED_INIT;
    const QByteArray recipient = '<' + exchange.to + '>';
    curl_slist* recipients = curl_slist_append(nullptr, recipient.constData());
    const QByteArray sender = '<' + exchange.from + '>';
    const SmtpTimeouts& timeouts = exchange.timeouts;
    // Our own step limits decide. libcurl's connect time-out also covers the greeting and EHLO,
    // and its reply time-out (2 min by default) would cut the wait for the final "." short, so
    // both only stand behind ours.
    const auto longest =
        std::max({timeouts.reply, timeouts.dataStart, timeouts.dataBlock, timeouts.dataEnd});
    const auto connectBackstop = timeouts.connect + 2 * timeouts.reply + std::chrono::seconds(1);

    curl_easy_setopt(curl, CURLOPT_URL, exchange.url.constData());
    curl_easy_setopt(curl, CURLOPT_USE_SSL, useSsl);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectBackstop.count()));
    curl_easy_setopt(
        curl, CURLOPT_SERVER_RESPONSE_TIMEOUT,
        static_cast<long>(std::chrono::ceil<std::chrono::seconds>(longest).count() + 1));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(exchange.data.size()));
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, watchDialogue);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkStep);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);

    exchange.expect(u"accept the connection"_s, timeouts.connect);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    return result;
}

} // namespace

void SmtpExchange::run() {
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // STARTTLS whenever the relay offers it, as mail servers do between themselves: encrypted
    // even where the relay's certificate cannot be checked [RFC 7435].
    CURLcode result = perform(*this, long(CURLUSESSL_TRY), errorBuffer);
    const bool handshakeFailed = result != CURLE_OK && !stored && tlsAgreed && !tlsUp;
    if (handshakeFailed) {
        // The relay offered STARTTLS and then failed the handshake (an old TLS version, a broken
        // certificate set-up): opportunistic encryption must never be worse than clear text, so
        // the same mail goes once more without it.
        sent = 0;
        finalSent = false;
        refusal.clear();
        overdue.clear();
        tlsAgreed = false;
        startTlsSent = false;
        errorBuffer[0] = 0;
        result = perform(*this, long(CURLUSESSL_NONE), errorBuffer);
    }
    if (result == CURLE_FAILED_INIT) {
        error = u"Cannot send the arrival mail: the mail client could not start"_s;
        return;
    }
    if (result != CURLE_OK && !stored) {
        QString reason =
            !overdue.isEmpty()
                ? overdue
                : QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result));
        if (!refusal.isEmpty())
            reason += u" (relay said: "_s + QString::fromUtf8(refusal) + u')';
        error = u"Cannot send the arrival mail: "_s + reason;
        // A relay that refuses clear text after a failed handshake may be mended; anything else
        // it refuses with a 5xx reply it will refuse again.
        permanent = refusal.startsWith('5') && !handshakeFailed;
    }
}

extern "C" Q_DECL_EXPORT void tavikRunSmtpExchange(SmtpExchange* exchange) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    exchange->run();
}
