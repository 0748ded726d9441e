#include "app/tavikcore.h"

#include "base/tavikerror.h"
#include "desktop/autostart.h"
#include "desktop/chatlinkfile.h"
#include "desktop/sessionbuswatch.h"
#include "desktop/wakewatch.h"
#include "history/presencehistory.h"
#include "history/seentext.h"
#include "notify/arrivaldispatcher.h"
#include "notify/arrivalnotifier.h"
#include "notify/chime.h"
#include "notify/donotdisturb.h"
#include "notify/mailer.h"
#include "notify/quiet.h"
#include "notify/reachnotices.h"
#include "presence/presencematch.h"
#include "presence/presencemodel.h"
#include "presence/pollcycle.h"
#include "presence/statusmodel.h"
#include "ui/seenwindow.h"
#include "ui/trayicon.h"
#include "ui/traypresence.h"
#include "ui/ttavik.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

TavikServices withDefaults(TavikServices services) {
    services.now = orSystemClock(std::move(services.now));
    return services;
}

} // namespace

TavikCore::TavikCore(TavikServices services, QObject* parent)
    : QObject(parent)
    , services_(withDefaults(std::move(services)))
    , presence_(new PresenceModel(services_.workDir, this))
    , status_(new StatusModel(this))
    , poll_(new PollCycle(
          services_.chatPageUrl, [this] { return presence_->lowerNames(); }, services_.now, this))
    , dispatcher_(new ArrivalDispatcher(services_.chime.get(), services_.mailer.get(),
                                        services_.mail, this))
    , history_(new PresenceHistory(services_.workDir, services_.now, this))
    , reach_(std::make_unique<ReachNotices>(services_.now))
    , window_(std::make_unique<TTavik>(TTavik::Models{
          *presence_, settings_, services_.workDir,
          [this](const QString& name) { return seenText(name); }, services_.startMove})) {
    ArrivalNotifier::Actions actions;
    actions.openChat = [this] { openChat(); };
    actions.showWindow = [this](const QByteArray& token) { bringToFront(token); };
    if (services_.notifier) {
        services_.notifier->setActions(actions);
        dispatcher_->setNotifier(services_.notifier.get());
        reach_->setNotifier(services_.notifier.get());
    }

    TTavik* window = window_.get();
    connect(window, &TTavik::readyForWork, this, &TavikCore::startServices);
    connect(window, &TTavik::updateRequested, this, &TavikCore::update);
    connect(window, &TTavik::chatRequested, this, &TavikCore::openChat);
    connect(window, &TTavik::seenRequested, this, &TavikCore::showSeen);
    connect(window, &TTavik::failed, status_, &StatusModel::actionFailed);
    connect(window, &TTavik::userNameChanged, this, [this] {
        setIdentityLine();
        prepareMail();
    });
    connect(window, &TTavik::quitRequested, this, [this] {
        if (services_.quit)
            services_.quit();
        else
            QCoreApplication::exit(0);
    });
    connect(status_, &StatusModel::changed, window, &TTavik::showStatus);

    connect(poll_, &PollCycle::read, presence_, &PresenceModel::apply);
    connect(poll_, &PollCycle::failed, this, &TavikCore::pollFailed);
    connect(poll_, &PollCycle::waiting, status_, &StatusModel::pollWaiting);
    connect(presence_, &PresenceModel::updated, this, &TavikCore::polled);
    // Said now and with the next poll; the rules' file is part of no poll.
    connect(presence_, &PresenceModel::rulesFailed, status_, &StatusModel::partFailed);

    connect(dispatcher_, &ArrivalDispatcher::mailFailed, status_,
            [this](const QString& reason, Mailer::Outcome outcome) {
                status_->mailFailed(reason, outcome == Mailer::Outcome::Permanent);
            });
    connect(history_, &PresenceHistory::changed, this, &TavikCore::historyChanged);
    // Said once each time the file starts failing; polls, chimes and mails go on regardless.
    connect(history_, &PresenceHistory::failed, status_, &StatusModel::partFailed);
}

TavikCore::~TavikCore() = default;

template <typename Handler> void TavikCore::guarded(Handler&& handler) {
    try {
        handler();
    } catch (...) {
        window_->MyExceptionHandler(currentFailure());
    }
}

bool TavikCore::polling() const {
    return poll_->outstanding();
}

void TavikCore::start() {
    bool ready = false;
    guarded([this, &ready] {
        settings_.UserName = services_.loginUserName ? services_.loginUserName() : QString();
        settings_.Destination = u"not used"_s;
        setIdentityLine();
        settings_.ChatLink = services_.chatPageUrl.toString();
        ChatLinkFile::read(services_.workDir, settings_.UserName, settings_.ChatLink);
        presence_->load();
        ready = true;
    });
    // A start-up that failed still shows the window, and its timer still polls.
    firstPollDue_ = ready;
    window_->showAtStart();
}

void TavikCore::startServices() {
    // Reading the file's days waits on the disk, on the history's own thread.
    history_->open();
    // Quiet asks the desktop's do-not-disturb, which takes the session bus: not before the
    // window shows.
    quiet_ = new Quiet(services_.now, services_.uptime,
                       services_.doNotDisturb ? services_.doNotDisturb()
                                              : std::unique_ptr<DoNotDisturb>(),
                       std::chrono::minutes(1), this);
    dispatcher_->setQuiet([this] { return quiet_->isQuiet(); });
    reach_->setQuiet([this] { return quiet_->isQuiet(); });
    // The tray comes before the first poll, so that the poll's arrivals can show in it and a
    // start without network still has its icon; it finds the desktop's tray by itself.
    makeTray();
    connect(quiet_, &Quiet::changed, tray_, [this] { tray_->setQuietUntil(quiet_->until()); });

    // A machine that wakes, or a network that comes back after a failed poll, polls at once
    // rather than showing a stale room until the next tick.
    wake_ = makeWakeWatch();
    connect(wake_.get(), &WakeWatch::pollNow, this, &TavikCore::pollNow);
    connect(poll_, &PollCycle::failed, wake_.get(), &WakeWatch::watchNetwork);
    auto* bus = new SessionBusWatch(this);
    connect(bus, &SessionBusWatch::lost, status_,
            [this] { status_->partFailed(SessionBusWatch::lostMessage()); });

    servicesStarted_ = true;
    if (std::exchange(firstPollDue_, false))
        update();
}

void TavikCore::pollNow() {
    // A poll under way is never doubled; the next tick then comes a whole interval later.
    if (!servicesStarted_ || poll_->outstanding())
        return;
    window_->Timer1->start();
    update();
}

void TavikCore::update() {
    // The first poll waits for the window to show, and for the parts that show what it finds.
    if (!servicesStarted_) {
        firstPollDue_ = true;
        return;
    }
    // A request while a poll is under way starts no second one; it is answered with how long
    // the poll has been waiting.
    if (poll_->outstanding()) {
        status_->pollAsked(poll_->waitedMs() / 1000);
        return;
    }
    guarded([this] { poll_->start(); });
}

void TavikCore::polled(const PresenceUpdate& update) {
    // The texts always show the page that was read; the chime, the notice, the mails and the
    // history that follow each run or fail on their own.
    window_->PageOk(update);
    tray_->setFriendsOnline(update.shownNames());
    tray_->setPollFailed({});
    tray_->presence()->lookAgain();
    reach_->pollSucceeded();
    guarded([&] { history_->recordPoll(update.when, update.names()); });
    status_->pollSucceeded(Mail(update));
    // Not at start-up: the window is painted and the first poll is over by now.
    prepareMail();
}

void TavikCore::pollFailed(const QString& reason) {
    window_->showStale(true);
    status_->pollFailed(reason);
    const QString shownReason = Presence::forDisplayLine(reason);
    tray_->setPollFailed(shownReason);
    tray_->presence()->lookAgain();
    reach_->pollFailed(shownReason);
    guarded([this] { history_->recordFailedPoll(); });
}

QStringList TavikCore::Mail(const PresenceUpdate& update) {
    return dispatcher_->dispatch(update.arrivals(), update.when, update.stamp,
                                 Presence::isOwner(settings_.UserName), settings_.UserName);
}

void TavikCore::openChat() {
    const QString link = settings_.ChatLink.trimmed();
    if (link.isEmpty())
        return;
    // Opened by the desktop's browser, never through a shell; a failure stays silent.
    const QUrl url = QUrl::fromUserInput(link);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void TavikCore::historyChanged() {
    const HistorySnapshot& history = history_->snapshot();
    QStringList gone = SeenText::goneToday(history, presence_->roster().names(), services_.now());
    for (QString& line : gone)
        line = Presence::forDisplayLine(line);
    tray_->setSeenToday(gone);
    window_->refreshSeen();
    if (seen_ && seen_->isVisible())
        seen_->setHistory(presence_->roster().names(), history);
}

QString TavikCore::seenText(const QString& name) const {
    return SeenText::forFriend(history_->snapshot(), name, services_.now());
}

void TavikCore::showSeen(const QString& name) {
    if (!seen_) {
        // A window of its own, with the desktop's frame: not skinned or clipped by the main one.
        seen_ = std::make_unique<SeenWindow>(services_.now, presence_);
    }
    seen_->setHistory(presence_->roster().names(), history_->snapshot());
    seen_->show();
    seen_->raise();
    seen_->activateWindow();
    if (!name.isEmpty())
        seen_->showFriend(name);
}

void TavikCore::bringToFront(const QByteArray& token) {
    window_->bringToFront(token);
}

void TavikCore::setIdentityLine() {
    window_->setIdentityLine(settings_.UserName + u"  --  v1.10  -  "_s + services_.credit);
}

void TavikCore::prepareMail() {
    if (services_.mailer && Presence::isOwner(settings_.UserName))
        services_.mailer->prepare();
}

void TavikCore::makeTray() {
    tray_ = new TrayIcon(this);
    tray_->setObjectName(u"TrayIcon"_s);
    tray_->setWindowShown(window_->isVisible());
    tray_->setStartAtLogin(Autostart::isEnabled());
    tray_->setQuietUntil(quiet_->until());
    if (!services_.notifier) {
        ArrivalNotifier::Actions actions;
        actions.openChat = [this] { openChat(); };
        actions.showWindow = [this](const QByteArray& token) { bringToFront(token); };
        tray_->setActions(actions);
        dispatcher_->setNotifier(tray_);
        reach_->setNotifier(tray_);
    }
    connect(window_.get(), &TTavik::shownChanged, tray_, &TrayIcon::setWindowShown);
    connect(tray_, &TrayIcon::showHideRequested, this, &TavikCore::toggleWindow);
    connect(tray_, &TrayIcon::updateRequested, this, &TavikCore::update);
    connect(tray_, &TrayIcon::chatRequested, this, &TavikCore::openChat);
    connect(tray_, &TrayIcon::quitRequested, window_.get(), &TTavik::SpeedButton3Click);
    connect(tray_, &TrayIcon::seenRequested, this, [this] { showSeen(); });
    connect(tray_, &TrayIcon::quietForAnHourRequested, this,
            [this] { quiet_->quietFor(std::chrono::hours(1)); });
    connect(tray_, &TrayIcon::quietUntilTomorrowRequested, quiet_, &Quiet::quietUntilTomorrow);
    connect(tray_, &TrayIcon::notQuietRequested, quiet_, &Quiet::end);
    connect(tray_, &TrayIcon::startAtLoginRequested, this, [this](bool enabled) {
        guarded([enabled] { Autostart::setEnabled(enabled); });
        tray_->setStartAtLogin(Autostart::isEnabled());
    });
}

void TavikCore::toggleWindow() {
    if (window_->isVisible() && !window_->isMinimized())
        window_->hide();
    else
        bringToFront();
}
