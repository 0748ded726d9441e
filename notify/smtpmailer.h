// Mails through an SMTP relay with libcurl on a worker thread; the window never waits for it.
// libcurl lives in the mail module, loaded at the first mail.
#pragma once

#include "notify/mailer.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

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

class SmtpMailer : public Mailer {
public:
    static constexpr char GreetingName[] = "tavik";

    SmtpMailer(QString host, int port);

    void setTimeouts(const SmtpTimeouts& timeouts) { timeouts_ = timeouts; }

    void send(const MailMessage& message, Done done) override;
    // Loads the mail module on a thread of its own, so the first mail does not load it while
    // the window waits on the relay.
    void prepare() override;

private:
    QString host_;
    int port_;
    SmtpTimeouts timeouts_;
    // Set once the module is loaded, by whichever thread loaded it.
    std::shared_ptr<std::atomic<RunSmtpExchange>> run_ =
        std::make_shared<std::atomic<RunSmtpExchange>>(nullptr);
    bool preparing_ = false;
    // Results are handed back on its thread; a result due after the mailer is gone is dropped.
    QObject context_;
};
