// The program's core: builds every part (the poll cycle, the roster's presence, the status line's
// rules, arrivals, the history, quiet, the tray and the window), wires them together, starts
// them once the window shows, and keeps each following the desktop as it changes.
#pragma once

#include "base/uptimeclock.h"
#include "base/wallclock.h"
#include "desktop/usersettings.h"
#include "notify/mailmessage.h"

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class ArrivalDispatcher;
class ArrivalNotifier;
class Chime;
class DoNotDisturb;
class Mailer;
class PollCycle;
class PresenceHistory;
class PresenceModel;
class Quiet;
class ReachNotices;
class SeenWindow;
class StatusModel;
class TTavik;
class TrayIcon;
class WakeWatch;
struct PresenceUpdate;

// What the program is built with; tests hand in their own.
struct TavikServices {
    QUrl chatPageUrl;
    QString credit;
    QDir workDir;
    std::function<QString()> loginUserName;
    WallClock now;
    // Real time, through a suspend, for spans such as "quiet for an hour"; the system's when empty.
    std::function<UptimeClock::time_point()> uptime;
    std::unique_ptr<Chime> chime;
    // Shows the friends who arrived in a poll, and the chat out of reach and back, on the
    // desktop; where it is absent, the tray icon does.
    std::unique_ptr<ArrivalNotifier> notifier;
    std::unique_ptr<Mailer> mailer;
    MailSettings mail;
    // The desktop's do-not-disturb, made once the window is painted; none by default.
    std::function<std::unique_ptr<DoNotDisturb>()> doNotDisturb;
    // Ends the program; by default the application's event loop.
    std::function<void()> quit;
    // Hands a window move to the window system; by default QWindow::startSystemMove.
    std::function<void()> startMove;
};

class TavikCore : public QObject {
    Q_OBJECT
public:
    explicit TavikCore(TavikServices services, QObject* parent = nullptr);
    ~TavikCore() override;

    // The start-up sequence: settings, roster, showing the window; the rest of the parts and the
    // first poll follow once the window is painted.
    void start();

    TTavik* window() const { return window_.get(); }
    const UserSettings& settings() const { return settings_; }
    const PresenceModel& presence() const { return *presence_; }
    PollCycle* poll() const { return poll_; }
    // True from the start of a poll until its page was handled or it failed.
    bool polling() const;
    StatusModel* status() const { return status_; }
    ArrivalDispatcher* dispatcher() const { return dispatcher_; }
    PresenceHistory* history() const { return history_; }
    // Made once the window is painted.
    Quiet* quiet() const { return quiet_; }
    // Made once the window is painted; it shows in whatever tray the desktop has.
    TrayIcon* tray() const { return tray_; }
    // Opens the Seen window, showing the friend where one is named.
    void showSeen(const QString& name = {});
    SeenWindow* seenWindow() const { return seen_.get(); }
    // Restores, raises and activates the window, with a token the desktop handed over.
    void bringToFront(const QByteArray& token = {});

private:
    // The parts that talk to the desktop or the disk, once the window shows.
    void startServices();
    // "update", the timer and the tray: a poll, or how long the one under way has waited.
    void update();
    void polled(const PresenceUpdate& update);
    void pollFailed(const QString& reason);
    // Hands the poll's arrivals to the dispatcher: chime and notice now, the owner's mails in
    // the background; returns what failed now.
    QStringList Mail(const PresenceUpdate& update);
    void openChat();
    void historyChanged();
    void setIdentityLine();
    // The owner's account mails: the mail client is loaded ahead, off the window's thread.
    void prepareMail();
    void makeTray();
    // The machine woke or the network came back: a poll at once, unless one is under way.
    void pollNow();
    void toggleWindow();
    QString seenText(const QString& name) const;
    template <typename Handler> void guarded(Handler&& handler);

    TavikServices services_;
    UserSettings settings_;
    PresenceModel* presence_;
    StatusModel* status_;
    PollCycle* poll_;
    ArrivalDispatcher* dispatcher_;
    PresenceHistory* history_;
    std::unique_ptr<ReachNotices> reach_;
    Quiet* quiet_ = nullptr;
    TrayIcon* tray_ = nullptr;
    std::unique_ptr<WakeWatch> wake_;
    // The window was painted and the parts above it are made: polls may run.
    bool servicesStarted_ = false;
    // A poll was asked for before that (the start-up's first poll).
    bool firstPollDue_ = false;
    std::unique_ptr<SeenWindow> seen_;
    // Last, so it goes first: its panels show the parts above.
    std::unique_ptr<TTavik> window_;
};
