#include "ui/ttavik.h"

#include "base/tavikerror.h"
#include "desktop/autostart.h"
#include "desktop/chatlinkfile.h"
#include "desktop/windowactivation.h"
#include "history/presencehistory.h"
#include "history/seentext.h"
#include "notify/arrivaldispatcher.h"
#include "notify/arrivalnotifier.h"
#include "notify/chime.h"
#include "notify/donotdisturb.h"
#include "notify/quiet.h"
#include "presence/pagefetcher.h"
#include "presence/presencematch.h"
#include "roster/rosterfile.h"
#include "ui/fittext.h"
#include "ui/frame/tframe1.h"
#include "ui/friend/tframe2.h"
#include "ui/placement.h"
#include "ui/seenwindow.h"
#include "ui/skin.h"
#include "ui/skinbutton.h"
#include "ui/summarylabel.h"
#include "ui/trayicon.h"
#include "ui/windowdragger.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

QFont pixelFont(int pixels, bool bold = false) {
    QFont font;
    // DejaVu Sans is installed with the program, so the layout is the same on every machine.
    font.setFamilies({u"DejaVu Sans"_s, u"MS Sans Serif"_s, u"Sans Serif"_s});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void setTextColour(QWidget* widget, const QColor& colour) {
    // A new palette repaints the widget, even with the same colours; every poll sets the status.
    if (widget->palette().color(QPalette::WindowText) == colour)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// Qt takes a tool tip for markup when it looks like markup; text from the page, the server or
// the files must show as it is, and never load a picture.
void setPlainToolTip(QWidget* widget, const QString& text) {
    widget->setToolTip(Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text);
}

// A long text given to a tool tip or a screen reader is cut, since either takes long to show it.
QString bounded(const QString& text, qsizetype most) {
    return text.size() <= most ? text : text.first(most) + u" …"_s;
}

template <typename Label = QLabel>
Label* makeLabel(QWidget* parent, const QString& name, const QRect& geometry, const QFont& font,
                 const QColor& colour, const QString& text = {}) {
    auto* label = new Label(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    setTextColour(label, colour);
    label->move(geometry.topLeft());
    if (geometry.size().isEmpty())
        label->adjustSize();
    else
        label->resize(geometry.size());
    return label;
}

// The friends list starts below the skin's frame line, which runs 26 px below the label's top.
constexpr int FriendsListTop = 30;
// The identity line ends where the rule above the status line ends.
constexpr int IdentityLineWidth = 234;
// More friends online than this are counted, not listed, even in the tool tip.
constexpr qsizetype MaxListedLines = 500;
constexpr qsizetype MaxToolTipChars = 16 * 1024;
constexpr qsizetype MaxToolTipLineChars = 1000;

} // namespace

TTavik::TTavik(TavikServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , services_(std::move(services))
    , poll_(new PollCycle(services_.chatPageUrl, roster_, services_.now, this))
    , NMHTTP1(poll_->fetcher())
    , dispatcher_(new ArrivalDispatcher(services_.chime.get(), services_.mailer.get(),
                                        services_.mail, this))
    , history_(new PresenceHistory(services_.workDir, services_.now, this)) {
    setObjectName(u"TTavik"_s);
    setWindowTitle(u"tavik"_s);
    setWindowIcon(QIcon(u":/tavik.png"_s));
    setFont(pixelFont(11));
    // Pixels outside the skin are painted see-through, so the shape shows where a mask only
    // bounds input (Wayland, compositors); the mask still shapes the window elsewhere.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(508, 324);
    move(DesignedPosition);

    Image2 = new QLabel(this);
    Image2->setObjectName(u"Image2"_s);
    Image2->setGeometry(0, 0, 508, 324);
    // The skin is decoded once: its shape is taken first, then the same pixels become the
    // picture, so start-up holds one copy of it at a time.
    QImage skin = Skin::picture();
    shape_ = Skin::shapeMask(skin);
    skinScale_ = devicePixelRatioF();
    if (skinScale_ > 1)
        skin = Skin::picture(skinScale_);
    Image2->setPixmap(QPixmap::fromImage(Skin::withTransparentOutside(std::move(skin))));

    Label1 = makeLabel<SummaryLabel>(this, u"Label1"_s, {24, 112, 233, 177}, pixelFont(11),
                                     WindowColour);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2 = makeLabel<LinesLabel>(this, u"Label2"_s, {264, 80, 201, 209}, pixelFont(15, true),
                                   FriendsColour);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setContentsMargins(0, FriendsListTop, 0, 0);
    Label3 =
        makeLabel(this, u"Label3"_s, {264, 64, 0, 0}, pixelFont(13), WindowColour, u"Friends:"_s);
    Label4 = makeLabel(this, u"Label4"_s, {250, 296, 0, 0}, pixelFont(11), Qt::white);
    Label4->resize(IdentityLineWidth, Label4->sizeHint().height());
    // The status line wraps within its own room instead of running under the identity line; the
    // whole message is also its tool tip.
    Label5 = makeLabel(this, u"Label5"_s, {24, 295, 222, 28}, pixelFont(11), WindowColour,
                       u"Status: "_s);
    Label5->setWordWrap(true);
    Label5->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const auto makeButton = [this](auto* button, const QString& name, const QString& text,
                                   QRect geometry) {
        button->setObjectName(name);
        button->setText(text);
        button->setGeometry(geometry);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    // Drawn by our own buttons rather than a style sheet, which would cost the window's start-up
    // a style engine of its own.
    Button1 = makeButton(new SkinPushButton(this), u"Button1"_s, u"update"_s, {24, 64, 72, 17});
    Button2 = makeButton(new SkinPushButton(this), u"Button2"_s, u"chat"_s, {112, 64, 72, 17});
    SpeedButton1 =
        makeButton(new SkinToolButton(this), u"SpeedButton1"_s, u"config"_s, {24, 88, 72, 17});
    SpeedButton2 =
        makeButton(new SkinToolButton(this), u"SpeedButton2"_s, u"friends"_s, {112, 88, 72, 17});
    SpeedButton3 =
        makeButton(new SkinToolButton(this), u"SpeedButton3"_s, u"X"_s, {200, 88, 17, 17});
    for (QToolButton* button : {SpeedButton1, SpeedButton2, SpeedButton3})
        button->setFocusPolicy(Qt::NoFocus);
    QFont bold = SpeedButton3->font();
    bold.setBold(true);
    SpeedButton3->setFont(bold);
    SpeedButton3->setToolTip(u"Close"_s);

    setTabOrder(Button1, Button2);

    dragger_ = new WindowDragger(this, services_.startMove);
    const QList<QWidget*> surfaces{this, Image2, Label1, Label2, Label3};
    for (QWidget* surface : surfaces)
        dragger_->addSurface(surface);
    // The first poll waits for the window's first paint.
    Image2->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(PollIntervalMs);

    ArrivalNotifier::Actions actions;
    actions.openChat = [this] { Button2Click(); };
    actions.showWindow = [this](const QByteArray& token) { bringToFront(token); };
    if (services_.notifier) {
        services_.notifier->setActions(actions);
        dispatcher_->setNotifier(services_.notifier.get());
    }

    // A tick while a poll is under way is dropped quietly; the next one polls again.
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (!poll_->outstanding())
            Button1Click();
    });
    connect(Button1, &QPushButton::clicked, this, &TTavik::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TTavik::Button2Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TTavik::ChangeUserClick);
    connect(SpeedButton2, &QToolButton::clicked, this, &TTavik::ChangeFriends);
    connect(SpeedButton3, &QToolButton::clicked, this, &TTavik::SpeedButton3Click);
    // The history is fed by the poll's changes themselves; the window shows what it then says.
    connect(poll_, &PollCycle::polled, history_, [this](const PollResult& poll) {
        guarded([&] {
            QStringList online;
            for (qsizetype i : poll.match.found)
                online.append(roster_.name(i));
            history_->recordPoll(poll.when, online);
        });
    });
    connect(poll_, &PollCycle::failed, history_,
            [this] { guarded([this] { history_->recordFailedPoll(); }); });
    connect(poll_, &PollCycle::polled, this, [this](const PollResult& poll) {
        guarded([&] { PageOk(poll); });
        // Not at start-up: the window is painted and the first poll is over by now.
        prepareMail();
    });
    connect(poll_, &PollCycle::failed, this, &TTavik::pollFailed);
    connect(poll_, &PollCycle::waiting, this, [this](qint64 seconds) {
        // An error of the user's own action stays until they read it or a poll succeeds.
        if (!statusHoldsActionError_)
            showPollWaiting(seconds);
    });
    connect(dispatcher_, &ArrivalDispatcher::mailFailed, this, &TTavik::mailFailed);
    connect(history_, &PresenceHistory::changed, this, &TTavik::historyChanged);
    // Said once each time the file starts failing; polls, chimes and mails go on regardless.
    connect(history_, &PresenceHistory::failed, this, [this](const QString& reason) {
        historyFailure_ = reason;
        MyExceptionHandler(reason);
        statusHoldsActionError_ = false;
    });

    // The timer runs from the window's creation on; its first tick comes one interval later.
    Timer1->start();
}

TTavik::~TTavik() = default;

template <typename Handler> void TTavik::guarded(Handler&& handler) {
    try {
        handler();
    } catch (...) {
        MyExceptionHandler(currentFailure());
    }
}

void TTavik::FormCreate() {
    // Where the window system honours a mask it cuts the window to the skin; everywhere it keeps
    // clicks on the see-through corners from reaching the window.
    if (!shape_.isEmpty())
        setMask(shape_);
}

TFrame1* TTavik::settingsPanel() {
    if (TFrame11)
        return TFrame11;
    TFrame11 = new TFrame1(settings_, services_.workDir, this);
    connect(TFrame11->Button1, &QPushButton::clicked, this,
            [this] { guarded([this] { TFrame11->SaveConfig(); }); });
    connect(TFrame11, &TFrame1::userNameChanged, this, &TTavik::setIdentityLine);
    connect(TFrame11, &TFrame1::userNameChanged, this, &TTavik::prepareMail);
    connect(TFrame11->Button2, &QPushButton::clicked, this, &TTavik::Cancel);
    panelBuilt(TFrame11);
    return TFrame11;
}

TFrame2* TTavik::friendsPanel() {
    if (TFrame21)
        return TFrame21;
    TFrame21 = new TFrame2(roster_, services_.workDir, this);
    connect(TFrame21->Button3, &QPushButton::clicked, this,
            [this] { guarded([this] { TFrame21->AddFriend(); }); });
    connect(TFrame21->Edit1, &QLineEdit::returnPressed, TFrame21->Button3, &QPushButton::click);
    connect(TFrame21->Button1, &QPushButton::clicked, this,
            [this] { guarded([this] { TFrame21->SaveToFile(); }); });
    connect(TFrame21, &TFrame2::saved, this, &TTavik::Cancel);
    TFrame21->setSeenText([this](const QString& name) {
        return SeenText::forFriend(history_->snapshot(), name, now());
    });
    connect(TFrame21, &TFrame2::seenRequested, this, [this](const QString& name) { showSeen(name); });
    connect(TFrame21->Button2, &QPushButton::clicked, this, &TTavik::Cancel);
    panelBuilt(TFrame21);
    return TFrame21;
}

void TTavik::panelBuilt(QWidget* panel) {
    dragger_->addSurface(panel);
    // Tab goes from the buttons to the settings panel, then to the friends panel.
    if (TFrame11)
        setTabOrder(Button2, TFrame11);
    if (TFrame21)
        setTabOrder(TFrame11 ? static_cast<QWidget*>(TFrame11) : Button2, TFrame21);
    // Whoever opens one panel mostly opens the other soon after, perhaps while a mail keeps the
    // poll waiting: build and polish it once the window is idle, so that opening it only shows it.
    if (!TFrame11 || !TFrame21)
        QTimer::singleShot(0, this, [this] {
            QWidget* other = TFrame11 ? static_cast<QWidget*>(friendsPanel()) : settingsPanel();
            other->ensurePolished();
        });
}

bool TTavik::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image2 && event->type() == QEvent::Paint && !painted_) {
        // Queued, so the work starts once this paint has reached the screen.
        QTimer::singleShot(0, this, &TTavik::firstPaint);
    }
    return QWidget::eventFilter(watched, event);
}

void TTavik::start() {
    FormCreate();
    bool ready = false;
    guarded([this, &ready] {
        settings_.UserName = services_.loginUserName ? services_.loginUserName() : QString();
        settings_.Destination = u"not used"_s;
        setIdentityLine();
        settings_.ChatLink = services_.chatPageUrl.toString();
        ChatLinkFile::read(services_.workDir, settings_.UserName, settings_.ChatLink);
        RosterFile::loadOrCreate(roster_, services_.workDir);
        ready = true;
    });
    // On a small screen the status line would lie off its edge at the designed place.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(placeWithin(screen->availableGeometry(), size(), DesignedPosition));
    show();
    if (!ready)
        return;
    // The first poll follows the first paint, so the window shows before any network work; a
    // window that is not painted soon (hidden by the desktop) still polls.
    firstPollPending_ = true;
    QTimer::singleShot(FirstPollFallbackMs, this, &TTavik::firstPaint);
}

void TTavik::firstPaint() {
    // Once: after the first paint, or after the fallback's wait when none comes (a window the
    // desktop keeps hidden still gets its history, tray and first poll).
    if (std::exchange(painted_, true))
        return;
    // Reading the file's days waits on the disk, on the history's own thread.
    history_->open();
    // Quiet asks the desktop's do-not-disturb, which takes the session bus: not before the
    // window shows.
    quiet_ = new Quiet(services_.now,
                       services_.doNotDisturb ? services_.doNotDisturb()
                                              : std::unique_ptr<DoNotDisturb>(),
                       std::chrono::minutes(1), this);
    dispatcher_->setQuiet([this] { return quiet_->isQuiet(); });
    connect(quiet_, &Quiet::changed, this, [this] {
        if (tray_)
            tray_->setQuietUntil(quiet_->until());
    });
    // The tray comes before the first poll, so that the poll's arrivals can show in it and a
    // start without network still has its icon.
    setUpTray();
    if (std::exchange(firstPollPending_, false))
        Button1Click();
}

void TTavik::setIdentityLine() {
    const QString identity = Presence::forDisplayLine(
        QString(settings_.UserName + u"  --  v1.10  -  "_s + services_.credit));
    const FitText::Fitted fitted =
        FitText::line(identity, Label4->fontMetrics(), Label4->contentsRect().width());
    Label4->setText(fitted.text);
    setPlainToolTip(Label4, fitted.complete ? QString() : identity);
    Label4->setAccessibleName(identity);
}

void TTavik::showFriendsOnline(const Presence::MatchResult& result) {
    const QFontMetrics metrics = Label2->fontMetrics();
    const QRect room = Label2->contentsRect();
    // Label2's font never changes; measuring a row takes a text layout, so it is done once,
    // at the first poll rather than at start-up.
    if (friendsRowHeight_ == 0)
        friendsRowHeight_ = FitText::rowHeight(Label2->font());
    const int rows = room.height() / friendsRowHeight_;
    // A name may match thousands of entries; only what can be shown is made into text.
    const qsizetype total = result.friendsOnline.size();
    QStringList lines;
    for (qsizetype i = 0; i < std::min<qsizetype>(total, MaxListedLines); ++i)
        lines.append(Presence::forDisplayLine(result.friendsOnline[i]));
    const FitText::Fitted fitted = FitText::lines(lines, total, metrics, room.width(), rows);
    Label2->setLines(fitted.text.isEmpty() ? QStringList() : fitted.text.split(u'\n'));
    QString whole;
    if (!fitted.complete) {
        // Each line and the whole are cut, so a huge entry cannot make a huge tool tip.
        for (qsizetype i = 0; i < lines.size() && whole.size() < MaxToolTipChars; ++i)
            whole += (i > 0 ? u"\n"_s : QString()) + bounded(lines[i], MaxToolTipLineChars);
        if (total > lines.size())
            whole += u"\n+%1 more"_s.arg(total - lines.size());
    }
    setPlainToolTip(Label2, whole);
    Label2->setAccessibleDescription(whole);
}

void TTavik::showSummary(qsizetype count, const QString& list, const QString& stamp) {
    const bool complete = Label1->showSummary(Presence::countLine(count), list, stamp);
    // The whole summary, as far as a tool tip or a screen reader can take it.
    const QString whole =
        complete ? Label1->text() : Presence::summary(count, bounded(list, MaxToolTipChars), stamp);
    Label1->setAccessibleName(whole);
    setPlainToolTip(Label1, complete ? QString() : whole);
}

QDateTime TTavik::now() const {
    return services_.now ? services_.now() : QDateTime::currentDateTime();
}

void TTavik::setStatus(const QString& text, const QColor& colour) {
    setTextColour(Label5, colour);
    // Every poll says "Status: OK" again, and every click during a wait says how long.
    const QString whole = bounded(text, MaxToolTipChars);
    if (Label5->accessibleName() == whole)
        return;
    const QRect room = Label5->contentsRect();
    if (statusRows_ == 0)
        statusRows_ = std::max(1, room.height() / FitText::rowHeight(Label5->font()));
    // A text that fits on one row needs no layout to know it fits.
    const FitText::Fitted fitted =
        Label5->fontMetrics().horizontalAdvance(text) <= room.width()
            ? FitText::Fitted{text, true}
            : FitText::wrapped(text, Label5->font(), room.width(), statusRows_,
                               FitText::Cut::AtWord);
    if (Label5->text() != fitted.text)
        Label5->setText(fitted.text);
    const QString tip = fitted.complete ? QString() : whole;
    if (Label5->toolTip() != tip)
        setPlainToolTip(Label5, tip);
    Label5->setAccessibleName(whole);
}

void TTavik::setStatusOk() {
    statusHoldsActionError_ = false;
    setStatus(u"Status: OK"_s, OkColour);
}

void TTavik::MyExceptionHandler(const QString& message) {
    statusHoldsActionError_ = true;
    setStatus(u"Status: "_s + Presence::forDisplayLine(message), ErrorColour);
}

void TTavik::showPollWaiting(qint64 seconds) {
    setStatus(seconds < 1 ? u"Status: checking the chat…"_s
                          : u"Status: checking the chat… %1 s"_s.arg(seconds),
              WindowColour);
}

void TTavik::showStale(bool stale) {
    setTextColour(Label1, stale ? StaleColour : WindowColour);
    setTextColour(Label2, stale ? StaleFriendsColour : FriendsColour);
}

void TTavik::Button1Click() {
    // A click while a poll is under way starts no second one; it is answered with how long the
    // poll has been waiting.
    if (poll_->outstanding()) {
        showPollWaiting(poll_->waitedMs() / 1000);
        return;
    }
    guarded([this] { poll_->start(); });
}

void TTavik::pollFailed(const QString& message) {
    showStale(true);
    MyExceptionHandler(message);
    // A failed poll is no error of the user's: the next poll's wait may show over it.
    statusHoldsActionError_ = false;
    pollFailure_ = Presence::forDisplayLine(message);
    if (tray_)
        tray_->setPollFailed(pollFailure_);
}

void TTavik::PageOk(const PollResult& poll) {
    // A font change re-lays out the label, so it is made only once.
    if (Label1->font().pointSize() != 6) {
        QFont summaryFont = Label1->font();
        summaryFont.setPointSize(6);
        Label1->setFont(summaryFont);
    }
    const QString stamp = Presence::timeStamp(poll.when);

    // The texts always show the page that was read; the chime, the notice and the mails that
    // follow each run or fail on their own.
    showFriendsOnline(poll.match);
    // The list is ready for display already; a big one is not walked again here.
    showSummary(poll.reading.online.count(), poll.reading.displayListText,
                Presence::forDisplayLine(stamp));
    showStale(false);
    if (tray_) {
        QStringList friends;
        for (qsizetype i : poll.match.found)
            friends.append(Presence::forDisplayLine(roster_.name(i)));
        tray_->setFriendsOnline(friends);
    }

    pollFailure_.clear();
    if (tray_)
        tray_->setPollFailed({});
    pollFailures_ = Mail(poll, stamp);
    if (!historyFailure_.isEmpty())
        pollFailures_.append(std::exchange(historyFailure_, {}));
    pollFailures_.removeDuplicates();
    if (pollFailures_.isEmpty())
        setStatusOk();
    else
        MyExceptionHandler(pollFailures_.join(u"; "_s));
}

QStringList TTavik::Mail(const PollResult& poll, const QString& stamp) {
    QList<Arrival> arrivals;
    for (qsizetype i : poll.match.arrived)
        arrivals.append({i, roster_.name(i), Presence::forDisplayLine(roster_.name(i))});
    return dispatcher_->dispatch(arrivals, poll.when, stamp,
                                 Presence::isOwner(settings_.UserName), settings_.UserName);
}

void TTavik::mailFailed(const QString& reason, Mailer::Outcome outcome) {
    pollFailures_.append(outcome == Mailer::Outcome::Permanent
                             ? reason + u"; refused for good, so it is not sent again"_s
                             : reason);
    pollFailures_.removeDuplicates();
    MyExceptionHandler(pollFailures_.join(u"; "_s));
    // The next poll tries again, and its wait may show over this.
    statusHoldsActionError_ = false;
}

void TTavik::historyChanged() {
    const HistorySnapshot& history = history_->snapshot();
    if (tray_) {
        QStringList gone = SeenText::goneToday(history, roster_.names(), now());
        for (QString& line : gone)
            line = Presence::forDisplayLine(line);
        tray_->setSeenToday(gone);
    }
    if (TFrame21)
        TFrame21->refreshSeen();
    if (seen_ && seen_->isVisible())
        seen_->setHistory(roster_.names(), history);
}

void TTavik::showSeen(const QString& name) {
    if (!seen_) {
        // A window of its own, with the desktop's frame: no parent, so it is not skinned or
        // clipped, and it goes with this one.
        seen_ = new SeenWindow(services_.now);
        seen_->setObjectName(u"SeenWindow"_s);
        connect(this, &QObject::destroyed, seen_, &QObject::deleteLater);
    }
    seen_->setHistory(roster_.names(), history_->snapshot());
    seen_->show();
    seen_->raise();
    seen_->activateWindow();
    if (!name.isEmpty())
        seen_->showFriend(name);
}

void TTavik::prepareMail() {
    if (services_.mailer && Presence::isOwner(settings_.UserName))
        services_.mailer->prepare();
}

void TTavik::Button2Click() {
    const QString link = settings_.ChatLink.trimmed();
    if (link.isEmpty())
        return;
    // Opened by the desktop's browser, never through a shell; a failure stays silent.
    const QUrl url = QUrl::fromUserInput(link);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void TTavik::setUpTray() {
    if (tray_)
        return;
    tray_ = new TrayIcon(this);
    tray_->setObjectName(u"TrayIcon"_s);
    tray_->setWindowShown(isVisible());
    tray_->setStartAtLogin(Autostart::isEnabled());
    QStringList friends;
    for (qsizetype i = 0; i < roster_.count(); ++i)
        if (roster_.state(i) == Roster::On)
            friends.append(Presence::forDisplayLine(roster_.name(i)));
    tray_->setFriendsOnline(friends);
    tray_->setPollFailed(pollFailure_);
    if (quiet_)
        tray_->setQuietUntil(quiet_->until());
    if (!services_.notifier) {
        ArrivalNotifier::Actions actions;
        actions.openChat = [this] { Button2Click(); };
        tray_->setActions(actions);
        dispatcher_->setNotifier(tray_);
    }
    connect(tray_, &TrayIcon::showHideRequested, this, &TTavik::toggleWindow);
    connect(tray_, &TrayIcon::updateRequested, this, &TTavik::Button1Click);
    connect(tray_, &TrayIcon::chatRequested, this, &TTavik::Button2Click);
    connect(tray_, &TrayIcon::quitRequested, this, &TTavik::SpeedButton3Click);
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

void TTavik::toggleWindow() {
    if (isVisible() && !isMinimized())
        hide();
    else
        bringToFront();
}

void TTavik::bringToFront(const QByteArray& token) {
    WindowActivation::bringToFront(this, token);
}

void TTavik::showEvent(QShowEvent* event) {
    if (tray_)
        tray_->setWindowShown(true);
    // A screen of another scale gets the skin drawn for it.
    if (windowHandle() && !watchingScreen_) {
        watchingScreen_ = true;
        connect(windowHandle(), &QWindow::screenChanged, this, &TTavik::fitSkinToScreen);
    }
    fitSkinToScreen();
    QWidget::showEvent(event);
}

void TTavik::fitSkinToScreen() {
    if (qFuzzyCompare(devicePixelRatioF(), skinScale_))
        return;
    skinScale_ = devicePixelRatioF();
    Image2->setPixmap(QPixmap::fromImage(Skin::withTransparentOutside(Skin::picture(skinScale_))));
}

void TTavik::hideEvent(QHideEvent* event) {
    if (tray_)
        tray_->setWindowShown(false);
    QWidget::hideEvent(event);
}

void TTavik::ChangeUserClick() {
    if (TFrame21)
        TFrame21->hide();
    settingsPanel()->show();
    TFrame11->raise();
    guarded([this] { TFrame11->load(); });
}

void TTavik::ChangeFriends() {
    if (TFrame11)
        TFrame11->hide();
    friendsPanel()->show();
    TFrame21->raise();
    TFrame21->rebuildList();
}

void TTavik::Cancel() {
    if (TFrame11)
        TFrame11->hide();
    if (TFrame21)
        TFrame21->hide();
}

void TTavik::SpeedButton3Click() {
    close();
}

void TTavik::FormCloseQuery() {
    // Always agrees, and saves nothing on the way out.
    if (services_.quit)
        services_.quit();
    else
        QCoreApplication::exit(0);
}

void TTavik::closeEvent(QCloseEvent* event) {
    FormCloseQuery();
    event->accept();
}
