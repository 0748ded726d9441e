// The program's one window: presence texts, identity and status lines, buttons and two panels.
#pragma once

#include "desktop/usersettings.h"
#include "notify/arrivalnotifier.h"
#include "notify/mailer.h"
#include "notify/mailmessage.h"
#include "presence/pollcycle.h"
#include "roster/roster.h"
#include "ui/lineslabel.h"
#include "ui/summarylabel.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QRegion>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class ArrivalDispatcher;
class Chime;
class DoNotDisturb;
class PageFetcher;
class PresenceHistory;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class Quiet;
class SeenWindow;
class TFrame1;
class TFrame2;
class TrayIcon;
class WindowDragger;

// What the window needs from outside; tests hand in their own.
struct TavikServices {
    QUrl chatPageUrl;
    QString credit;
    QDir workDir;
    std::function<QString()> loginUserName;
    std::function<QDateTime()> now;
    std::unique_ptr<Chime> chime;
    // Shows the friends who arrived in a poll on the desktop; where it is absent, the tray icon
    // does, if there is one.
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

class TTavik : public QWidget {
    Q_OBJECT
public:
    static constexpr int PollIntervalMs = 60000;
    // The first poll follows the first paint, or this long after start-up when no paint comes.
    static constexpr int FirstPollFallbackMs = 1000;
    // Where the window stands on a screen with room for it.
    static constexpr QPoint DesignedPosition{225, 226};
    static inline const QColor OkColour{0, 254, 0};
    // Plainly red, and light enough to read on the dark skin (contrast above 4.5:1).
    static inline const QColor ErrorColour{255, 64, 64};
    static inline const QColor WindowColour{255, 255, 255};
    static inline const QColor FriendsColour{255, 255, 0};
    // The presence texts after a failed poll, until a poll succeeds: dimmed, still readable.
    static inline const QColor StaleColour{150, 150, 150};
    static inline const QColor StaleFriendsColour{150, 150, 60};

    explicit TTavik(TavikServices services, QWidget* parent = nullptr);
    ~TTavik() override;

    // The start-up sequence: settings, roster, showing the window and the first poll.
    void start();

    const UserSettings& settings() const { return settings_; }
    const Roster& roster() const { return roster_; }
    PageFetcher* fetcher() const { return NMHTTP1; }
    // True from the start of a poll until its page was handled or it failed.
    bool polling() const { return poll_->outstanding(); }
    ArrivalDispatcher* dispatcher() const { return dispatcher_; }
    // Made at the first paint.
    Quiet* quiet() const { return quiet_; }
    PresenceHistory* history() const { return history_; }
    // The Seen window, once it was opened.
    SeenWindow* seenWindow() const { return seen_; }
    // Opens the Seen window, showing the friend where one is named.
    void showSeen(const QString& name = {});
    // The tray icon, once it is made (at the first paint).
    TrayIcon* tray() const { return tray_; }
    // Restores, raises and activates the window, with a token the desktop handed over.
    void bringToFront(const QByteArray& token = {});

    // Handlers. Each one shows what escapes it on the status line.
    void Button1Click();
    void Button2Click();
    void ChangeUserClick();
    void ChangeFriends();
    void Cancel();
    void SpeedButton3Click();
    void MyExceptionHandler(const QString& message);

    QLabel* Image2;
    SummaryLabel* Label1;
    LinesLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QPushButton* Button1;
    QPushButton* Button2;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton3;
    // The panels are built when first opened; null until then.
    TFrame1* TFrame11 = nullptr;
    TFrame2* TFrame21 = nullptr;
    TFrame1* settingsPanel();
    TFrame2* friendsPanel();
    QTimer* Timer1;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormCreate();
    void FormCloseQuery();
    void PageOk(const PollResult& poll);
    // Hands the poll's arrivals to the dispatcher: chime and notice now, the owner's mails in the
    // background; returns what failed now.
    QStringList Mail(const PollResult& poll, const QString& stamp);
    void mailFailed(const QString& reason, Mailer::Outcome outcome);
    void showPollWaiting(qint64 seconds);
    // The status line: the text whole where it fits its two lines, otherwise cut at a word with
    // an ellipsis, the whole as its tool tip.
    void setStatus(const QString& text, const QColor& colour);
    // The presence texts look stale after a failed poll, until one succeeds.
    void showStale(bool stale);
    void historyChanged();
    void setUpTray();
    void toggleWindow();
    void fitSkinToScreen();
    // The owner's account mails: the mail client is loaded ahead, off the window's thread.
    void prepareMail();
    void setIdentityLine();
    void panelBuilt(QWidget* panel);
    // Label2 keeps whole lines only; what does not fit is summed up and offered as a tool tip.
    void showFriendsOnline(const Presence::MatchResult& result);
    // Label1 gets only what it can show; the whole summary is its accessible text and tool tip.
    void showSummary(qsizetype count, const QString& list, const QString& stamp);
    void setStatusOk();
    void pollFailed(const QString& message);
    void firstPaint();
    QDateTime now() const;
    template <typename Handler> void guarded(Handler&& handler);

    TavikServices services_;
    // Cut from the skin picture; the window takes it when it is made ready to show.
    QRegion shape_;
    UserSettings settings_;
    Roster roster_;
    PollCycle* poll_;
    PageFetcher* NMHTTP1;
    ArrivalDispatcher* dispatcher_;
    WindowDragger* dragger_;
    // From start-up until the first paint, which starts the first poll.
    bool firstPollPending_ = false;
    // The first paint's work was done.
    bool painted_ = false;
    int friendsRowHeight_ = 0;
    // The status line shows an error of the user's own action: a waiting poll leaves it be.
    bool statusHoldsActionError_ = false;
    // Rows of the status line, measured once.
    int statusRows_ = 0;
    // What failed in the last poll's work, with its mails as they fail.
    QStringList pollFailures_;
    // Why the history cannot be kept: said when it happens and once more with the next poll, so
    // that a poll ending just then does not hide it.
    QString historyFailure_;
    TrayIcon* tray_ = nullptr;
    // Why the last poll failed, for a tray that comes later; empty after a good one.
    QString pollFailure_;
    Quiet* quiet_ = nullptr;
    PresenceHistory* history_;
    SeenWindow* seen_ = nullptr;
    // The scale the skin's picture was drawn for.
    qreal skinScale_ = 1;
    bool watchingScreen_ = false;
};
