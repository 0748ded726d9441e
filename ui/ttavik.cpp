#include "ui/ttavik.h"

#include "base/tavikerror.h"
#include "desktop/windowactivation.h"
#include "presence/presencematch.h"
#include "presence/presencemodel.h"
#include "ui/fittext.h"
#include "ui/frame/tframe1.h"
#include "ui/friend/tframe2.h"
#include "ui/placement.h"
#include "ui/skin.h"
#include "ui/skinbackdrop.h"
#include "ui/skinbutton.h"
#include "ui/windowdragger.h"

#include <QCloseEvent>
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

} // namespace

TTavik::TTavik(Models models, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , models_(std::move(models)) {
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
    const QPixmap picture = QPixmap::fromImage(Skin::withTransparentOutside(std::move(skin)));
    Image2->setPixmap(picture);
    backdrop_ = new SkinBackdrop(this);
    backdrop_->setPicture(picture, Image2->pos());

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
    Label5 = makeLabel<StatusLabel>(this, u"Label5"_s, {24, 295, 222, 28}, pixelFont(11),
                                    WindowColour, u"Status: "_s);
    Label5->setWordWrap(true);
    Label5->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const auto makeButton = [this](auto* button, const QString& name, const QString& text,
                                   QRect geometry) {
        button->setObjectName(name);
        button->setText(text);
        button->setGeometry(geometry);
        button->setCursor(Qt::PointingHandCursor);
        button->setBackdrop(backdrop_);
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
    // What changes at a poll, a click or a hover is painted over a copy of the skin's pixels.
    for (QWidget* over : std::initializer_list<QWidget*>{Label2, Label4, Label5})
        backdrop_->cover(over);
    // The buttons draw the skin into their looks.
    for (QWidget* button : std::initializer_list<QWidget*>{Button1, Button2, SpeedButton1,
                                                           SpeedButton2, SpeedButton3})
        backdrop_->cover(button, true);
    // The summary is painted at every poll.
    Label1->setBackdrop(backdrop_);
    backdrop_->cover(Label1, true);

    dragger_ = new WindowDragger(this, models_.startMove);
    const QList<QWidget*> surfaces{this, Image2, Label1, Label2, Label3};
    for (QWidget* surface : surfaces)
        dragger_->addSurface(surface);
    // The program's work waits for the window's first paint.
    Image2->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(PollIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TTavik::Button1Click);
    connect(Button1, &QPushButton::clicked, this, &TTavik::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TTavik::Button2Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TTavik::ChangeUserClick);
    connect(SpeedButton2, &QToolButton::clicked, this, &TTavik::ChangeFriends);
    connect(SpeedButton3, &QToolButton::clicked, this, &TTavik::SpeedButton3Click);
    // The timer runs from the window's creation on; its first tick comes one interval later.
    Timer1->start();
    FormCreate();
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
    TFrame11 = new TFrame1(models_.settings, models_.workDir, this);
    connect(TFrame11->Button1, &QPushButton::clicked, this,
            [this] { guarded([this] { TFrame11->SaveConfig(); }); });
    connect(TFrame11, &TFrame1::userNameChanged, this, &TTavik::userNameChanged);
    connect(TFrame11->Button2, &QPushButton::clicked, this, &TTavik::Cancel);
    panelBuilt(TFrame11);
    return TFrame11;
}

TFrame2* TTavik::friendsPanel() {
    if (TFrame21)
        return TFrame21;
    TFrame21 = new TFrame2(models_.presence, this);
    connect(TFrame21->Button3, &QPushButton::clicked, this,
            [this] { guarded([this] { TFrame21->AddFriend(); }); });
    connect(TFrame21->Edit1, &QLineEdit::returnPressed, TFrame21->Button3, &QPushButton::click);
    connect(TFrame21->Button1, &QPushButton::clicked, this,
            [this] { guarded([this] { TFrame21->SaveToFile(); }); });
    connect(TFrame21, &TFrame2::saved, this, &TTavik::Cancel);
    TFrame21->setSeenText(models_.seenText);
    connect(TFrame21, &TFrame2::seenRequested, this, &TTavik::seenRequested);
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
        QTimer::singleShot(0, this, &TTavik::painted);
    }
    return QWidget::eventFilter(watched, event);
}

void TTavik::showAtStart() {
    // On a small screen the status line would lie off its edge at the designed place.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(placeWithin(screen->availableGeometry(), size(), DesignedPosition));
    show();
    // A window the desktop keeps hidden is never painted, and must still get to work.
    QTimer::singleShot(FirstPaintFallbackMs, this, &TTavik::painted);
}

void TTavik::painted() {
    if (!std::exchange(painted_, true))
        Q_EMIT readyForWork();
}

void TTavik::setIdentityLine(const QString& identity) {
    const QString line = Presence::forDisplayLine(identity);
    const FitText::Fitted fitted =
        FitText::line(line, Label4->fontMetrics(), Label4->contentsRect().width());
    Label4->setText(fitted.text);
    FitText::setPlainToolTip(Label4, fitted.complete ? QString() : line);
    Label4->setAccessibleName(line);
}

void TTavik::PageOk(const PresenceUpdate& update) {
    // A font change re-lays out the label, so it is made only once.
    if (Label1->font().pointSize() != 6) {
        QFont summaryFont = Label1->font();
        summaryFont.setPointSize(6);
        Label1->setFont(summaryFont);
    }
    Label2->showLines(update.friendLines, update.lineCount);
    Label1->showSummary(update.count, update.list, update.listComplete, update.stamp);
    showStale(false);
}

void TTavik::showStatus(const StatusModel::Line& line) {
    const QColor colour = line.tone == StatusModel::Tone::Ok      ? OkColour
                          : line.tone == StatusModel::Tone::Error ? ErrorColour
                                                                  : WindowColour;
    Label5->showStatus(line.text, colour);
}

void TTavik::showStale(bool stale) {
    setTextColour(Label1, stale ? StaleColour : WindowColour);
    setTextColour(Label2, stale ? StaleFriendsColour : FriendsColour);
}

void TTavik::refreshSeen() {
    if (TFrame21)
        TFrame21->refreshSeen();
}

void TTavik::MyExceptionHandler(const QString& message) {
    Q_EMIT failed(message);
}

void TTavik::Button1Click() {
    Q_EMIT updateRequested();
}

void TTavik::Button2Click() {
    Q_EMIT chatRequested();
}

void TTavik::bringToFront(const QByteArray& token) {
    WindowActivation::bringToFront(this, token);
}

void TTavik::showEvent(QShowEvent* event) {
    // A screen of another scale gets the skin drawn for it.
    if (windowHandle() && !watchingScreen_) {
        watchingScreen_ = true;
        connect(windowHandle(), &QWindow::screenChanged, this, &TTavik::fitSkinToScreen);
    }
    fitSkinToScreen();
    QWidget::showEvent(event);
    Q_EMIT shownChanged(true);
}

void TTavik::fitSkinToScreen() {
    if (qFuzzyCompare(devicePixelRatioF(), skinScale_))
        return;
    skinScale_ = devicePixelRatioF();
    const QPixmap picture =
        QPixmap::fromImage(Skin::withTransparentOutside(Skin::picture(skinScale_)));
    Image2->setPixmap(picture);
    backdrop_->setPicture(picture, Image2->pos());
}

void TTavik::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Q_EMIT shownChanged(false);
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
    Q_EMIT quitRequested();
}

void TTavik::closeEvent(QCloseEvent* event) {
    FormCloseQuery();
    event->accept();
}
