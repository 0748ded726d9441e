#include "notify/smtpmailer.h"

#include "base/modules.h"
#include "base/tavikerror.h"
#include "notify/mailmessage.h"
#include "notify/smtpexchange.h"

#include <QEventLoop>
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

void SmtpMailer::send(const MailMessage& message) {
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

    QEventLoop loop;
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
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    // The poll waits here for the exchange while the window keeps answering.
    loop.exec();

    if (!exchange->finished)
        throw TavikError(u"The arrival mail was cut short"_s);
    if (!exchange->error.isEmpty())
        throw TavikError(exchange->error);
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
