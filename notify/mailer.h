// Sends one message in the background and says how it went.
#pragma once

#include <QString>

#include <functional>

struct MailMessage;

class Mailer {
public:
    // Sent; worth trying again later (no connection, a 4xx reply, a broken TLS set-up, no
    // answer in time); or refused for good by a 5xx reply, which the same mail would get again.
    enum class Outcome { Sent, Temporary, Permanent };
    struct Result {
        Outcome outcome = Outcome::Sent;
        QString reason;
    };
    using Done = std::function<void(const Result&)>;

    virtual ~Mailer() = default;
    // Returns at once; `done` follows once, on the calling thread's event loop, unless the mailer
    // is gone by then.
    virtual void send(const MailMessage& message, Done done) = 0;
    // Gets ready to send, off the window's thread, for an account that will mail; returns at once.
    virtual void prepare() {}
};
