#include "notify/smtpmailer.h"

#include "base/modules.h"
#include "base/tavikerror.h"
#include "notify/mailmessage.h"
#include "notify/smtpexchange.h"

#include <QThread>
#include <QUrl>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Loads the mail module into `run` unless it is there already; empty, or why it could not.
QString loadModule(std::atomic<RunSmtpExchange>& run) {
    if (run.load())
        return {};
    try {
        run.store(reinterpret_cast<RunSmtpExchange>(
            Modules::resolve("tavik_mail", RunSmtpExchangeSymbol)));
    } catch (const TavikError& error) {
        return error.message();
    }
    return {};
}

} // namespace

SmtpMailer::SmtpMailer(QString host, int port)
    : host_(std::move(host))
    , port_(port) {}

void SmtpMailer::send(const MailMessage& message, Done done) {
    auto exchange = std::make_shared<SmtpExchange>();
    QUrl url;
    url.setScheme(u"smtp"_s);
    url.setHost(host_);
    url.setPort(port_);
    // The path of an smtp URL is the name the client greets with.
    url.setPath(u"/"_s + QLatin1StringView(GreetingName));
    exchange->url = url.toEncoded();
    exchange->from = message.from;
    exchange->to = message.to;
    exchange->data = message.data;
    exchange->timeouts = timeouts_;

    // The worker loads the mail module the first time, so the window does not wait for libcurl
    // and what it brings.
    auto run = run_;
    QThread* worker = QThread::create([exchange, run] {
        if (const QString reason = loadModule(*run); !reason.isEmpty()) {
            exchange->error = u"Cannot send the arrival mail: "_s + reason;
            exchange->finished = true;
            return;
        }
        run->load()(exchange.get());
        exchange->finished = true;
    });
    // Queued to this mailer's thread, and dropped when the mailer is gone first.
    QObject::connect(worker, &QThread::finished, &context_, [exchange, done = std::move(done)] {
        Result result;
        if (!exchange->error.isEmpty())
            result = {exchange->permanent ? Outcome::Permanent : Outcome::Temporary,
                      exchange->error};
        if (done)
            done(result);
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void SmtpMailer::prepare() {
    if (preparing_ || run_->load())
        return;
    preparing_ = true;
    // A failure here is left to the first mail, which tries again and says why.
    QThread* loader = QThread::create([run = run_] { loadModule(*run); });
    QObject::connect(loader, &QThread::finished, loader, &QObject::deleteLater);
    loader->start(QThread::LowPriority);
}
