// How long an SMTP exchange may take at each step, and the mail module's entry point: shared by
// the program, which hands an exchange to a worker thread, and the module that runs it.
#pragma once

#include <chrono>

// How long each step of the exchange may take; the defaults are the client time-outs of
// RFC 5321 4.5.3.2, so a slow relay that does store the mail is waited for.
struct SmtpTimeouts {
    std::chrono::milliseconds connect{std::chrono::minutes(1)};
    // The greeting and the replies to EHLO, MAIL, RCPT and QUIT.
    std::chrono::milliseconds reply{std::chrono::minutes(5)};
    std::chrono::milliseconds dataStart{std::chrono::minutes(2)};
    // Between two blocks of the message text.
    std::chrono::milliseconds dataBlock{std::chrono::minutes(3)};
    // The relay's answer to the final ".", while it stores the mail.
    std::chrono::milliseconds dataEnd{std::chrono::minutes(10)};

    // Every step bounded by the same time; for tests.
    static SmtpTimeouts all(std::chrono::milliseconds limit) {
        return {limit, limit, limit, limit, limit};
    }
};

struct SmtpExchange;
// The mail module's entry: runs the exchange to its end on the calling thread.
using RunSmtpExchange = void (*)(SmtpExchange* exchange);
inline constexpr char RunSmtpExchangeSymbol[] = "tavikRunSmtpExchange";
