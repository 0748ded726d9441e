// Mails through an SMTP relay with libcurl on a worker thread; the window never waits for it.
// libcurl lives in the mail module, loaded at the first mail.
#pragma once

#include "notify/mailer.h"
#include "notify/smtptimeouts.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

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
