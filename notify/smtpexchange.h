// One SMTP exchange as the mail module runs it with libcurl; shared by the program, which hands it
// to a worker thread, and the module, which is loaded only when the first mail goes out.
#pragma once

#include "notify/smtptimeouts.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>

// One exchange; shared with the worker thread, which may outlive a wait cut short by quitting.
// Everything below but `finished` is touched by the worker alone until it has finished.
struct SmtpExchange {
    QByteArray url;
    QByteArray from;
    QByteArray to;
    QByteArray data;
    qsizetype sent = 0;
    SmtpTimeouts timeouts;

    std::atomic<bool> finished = false;
    QString error;
    // A 5xx reply: the relay will not take this mail, however often it is sent.
    bool permanent = false;
    QByteArray refusal;
    // The relay agreed to STARTTLS; the handshake then succeeded when a command followed it.
    bool tlsAgreed = false;
    bool tlsUp = false;
    bool startTlsSent = false;

    // The step under way: what the relay owes us, since when, and for how long at most.
    QString awaited;
    std::chrono::steady_clock::time_point stepStart;
    std::chrono::milliseconds stepLimit{};
    bool finalSent = false;
    // The relay said it took the mail; what follows (QUIT) cannot undo that.
    bool stored = false;
    QString overdue;

    void expect(const QString& what, std::chrono::milliseconds limit) {
        awaited = what;
        stepStart = std::chrono::steady_clock::now();
        stepLimit = limit;
    }
    // Defined in the mail module.
    void run();
};
