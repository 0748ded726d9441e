#include "ui/trayicon.h"

#include "ui/paintedicon.h"
#include "ui/traypresence.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64};
// The badge counts up to this; more show as "99+".
constexpr qsizetype BadgeCountsTo = 99;
// The tool tip names this many friends online at most, and counts the rest.
constexpr qsizetype NamedAtMost = 10;
// So that one long name or reason cannot crowd out the rest of the tool tip.
constexpr qsizetype NameAtMost = 40;
constexpr qsizetype ReasonAtMost = 80;

QString cut(const QString& text, qsizetype most) {
    if (text.size() <= most)
        return text;
    qsizetype keep = most - 1;
    // Never half a character written as a surrogate pair.
    if (text[keep - 1].isHighSurrogate())
        --keep;
    return text.left(keep) + u'\u2026';
}

QString more(qsizetype count) {
    return u"+%1 more"_s.arg(count);
}

// The items, the first after `first` and each other after `between`, as many as fit in `room`
// (and at most `most`), the rest counted ("+N more"). Empty where not even the count fits.
QString listWithin(const QStringList& items, const QString& first, const QString& between,
                   qsizetype room, qsizetype most) {
    const qsizetype count = items.size();
    // Room kept for the count, as long as it can get.
    const qsizetype countRoom = std::max(first.size(), between.size()) + more(count).size();
    QString list;
    qsizetype listed = 0;
    for (; listed < std::min(count, most); ++listed) {
        const QString item = (listed == 0 ? first : between) + items[listed];
        const bool last = listed + 1 == count;
        if (list.size() + item.size() + (last ? 0 : countRoom) > room)
            break;
        list += item;
    }
    if (listed < count) {
        list += (listed == 0 ? first : between) + more(count - listed);
        if (list.size() > room)
            return {};
    }
    return list;
}

// The program's icon, dimmed while no friend is online; with friends online, their number on a
// green badge. After a failed poll, dimmed with an orange mark instead of the count; while
// quiet, a moon at the top left.
QIcon stateIcon(const QIcon& base, qsizetype friendsOnline, bool failed, bool quiet) {
    QList<QPixmap> pixmaps;
    for (int size : IconSizes) {
        const bool lit = friendsOnline > 0 && !failed;
        QPixmap pixmap = base.pixmap(size, size, lit ? QIcon::Normal : QIcon::Disabled);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = painter.font();
        font.setBold(true);
        if (lit || failed) {
            const QString text = failed                          ? u"!"_s
                                 : friendsOnline > BadgeCountsTo ? u"99+"_s
                                                                 : QString::number(friendsOnline);
            const qreal badge = size * (text.size() > 1 ? 0.7 : 0.56);
            const QRectF circle(size - badge, size - badge, badge, badge);
            painter.setPen(Qt::NoPen);
            painter.setBrush(failed ? QColor(230, 100, 20) : QColor(24, 150, 60));
            painter.drawEllipse(circle);
            font.setPixelSize(std::max(6, int(badge * (text.size() > 2 ? 0.45 : 0.7))));
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(circle, Qt::AlignCenter, text);
        }
        if (quiet) {
            const qreal moon = size * 0.5;
            const QRectF disc(0.5, 0.5, moon, moon);
            QPainterPath crescent;
            crescent.addEllipse(disc);
            QPainterPath bite;
            bite.addEllipse(disc.translated(moon * 0.4, -moon * 0.25));
            painter.setPen(QPen(Qt::white, std::max(1.0, size / 24.0)));
            painter.setBrush(QColor(60, 80, 190));
            painter.drawPath(crescent.subtracted(bite));
        }
        painter.end();
        pixmaps.append(pixmap);
    }
    return PaintedIcon::of(std::move(pixmaps));
}

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent)
    , base_(u":/tavik.png"_s)
    , menu_(new QMenu)
    , showHide_(menu_->addAction(u"Hide"_s)) {
    menu_->setObjectName(u"TrayMenu"_s);
    connect(showHide_, &QAction::triggered, this, &TrayIcon::showHideRequested);
    connect(menu_->addAction(u"update"_s), &QAction::triggered, this, &TrayIcon::updateRequested);
    connect(menu_->addAction(u"chat"_s), &QAction::triggered, this, &TrayIcon::chatRequested);
    connect(menu_->addAction(u"Seen"_s), &QAction::triggered, this, &TrayIcon::seenRequested);
    menu_->addSeparator();
    connect(menu_->addAction(u"Quiet for an hour"_s), &QAction::triggered, this,
            &TrayIcon::quietForAnHourRequested);
    connect(menu_->addAction(u"Quiet until tomorrow"_s), &QAction::triggered, this,
            &TrayIcon::quietUntilTomorrowRequested);
    notQuiet_ = menu_->addAction(u"Not quiet"_s);
    notQuiet_->setEnabled(false);
    connect(notQuiet_, &QAction::triggered, this, &TrayIcon::notQuietRequested);
    menu_->addSeparator();
    startAtLogin_ = menu_->addAction(u"Start at login"_s);
    startAtLogin_->setCheckable(true);
    connect(startAtLogin_, &QAction::triggered, this, &TrayIcon::startAtLoginRequested);
    menu_->addSeparator();
    connect(menu_->addAction(u"Quit"_s), &QAction::triggered, this, &TrayIcon::quitRequested);

    presence_ = new TrayPresence(menu_, this);
    connect(presence_, &TrayPresence::activated, this, &TrayIcon::showHideRequested);
    // A click on a notice does what it would on the desktop's own notices.
    connect(presence_, &TrayPresence::messageClicked, this, [this] { clicked(balloonClick_); });
    showState();
}

TrayIcon::~TrayIcon() {
    // The tray's menu shows the menu's actions.
    delete presence_;
    delete menu_;
}

QString TrayIcon::toolTipFor(const Tip& tip) {
    const bool failed = !tip.pollFailure.isEmpty();
    const qsizetype online = tip.friendsOnline.size();
    // A poll that failed leaves the friends unknown: the reason stands in their place.
    const QString head =
        failed        ? u"tavik: the last poll failed\n"_s + cut(tip.pollFailure, ReasonAtMost)
        : online == 0 ? u"tavik: no friends online"_s
        : online == 1 ? u"tavik: 1 friend online"_s
                      : u"tavik: %1 friends online"_s.arg(online);
    const QString quiet =
        tip.quietUntil.isValid()
            ? u"\nQuiet until "_s + tip.quietUntil.toLocalTime().toString(u"HH:mm"_s)
            : QString();
    qsizetype room = ToolTipLimit - head.size() - quiet.size();

    QString names;
    if (!failed) {
        QStringList lines;
        for (const QString& name : tip.friendsOnline)
            lines.append(cut(name, NameAtMost));
        names = listWithin(lines, u"\n"_s, u"\n"_s, room, NamedAtMost);
        room -= names.size();
    }
    // On one line, each name isolated (U+2068 … U+2069) so that none reorders its neighbours.
    QStringList gone;
    for (const QString& name : tip.seenToday)
        gone.append(u'\u2068' + cut(name, NameAtMost) + u'\u2069');
    const QString seen = listWithin(gone, u"\nSeen today: "_s, u", "_s, room, gone.size());
    return head + names + seen + quiet;
}

// A poll mostly finds the tip as it was: nothing is made again then, unless the tip shows a time
// of day, which a change of the time zone moves.
bool TrayIcon::unchanged(bool same) const {
    return same && !tip_.quietUntil.isValid();
}

void TrayIcon::setFriendsOnline(const QStringList& friends) {
    if (unchanged(friends == tip_.friendsOnline))
        return;
    tip_.friendsOnline = friends;
    showState();
}

void TrayIcon::setPollFailed(const QString& reason) {
    if (unchanged(reason == tip_.pollFailure))
        return;
    tip_.pollFailure = reason;
    showState();
}

void TrayIcon::setQuietUntil(const QDateTime& until) {
    tip_.quietUntil = until;
    notQuiet_->setEnabled(until.isValid());
    showState();
}

void TrayIcon::setSeenToday(const QStringList& goneFriends) {
    if (unchanged(goneFriends == tip_.seenToday))
        return;
    tip_.seenToday = goneFriends;
    showState();
}

void TrayIcon::showState() {
    // Plain text on Windows and in a StatusNotifierItem's title. An XEmbed tray shows it as a
    // QToolTip, which takes rich text only when the first line looks like it; that line is ours.
    const QString tip = toolTipFor(tip_);
    if (tip != shownTip_) {
        shownTip_ = tip;
        presence_->setToolTip(tip);
    }
    const bool failed = !tip_.pollFailure.isEmpty();
    const qsizetype count = failed ? 0 : std::min(tip_.friendsOnline.size(), BadgeCountsTo + 1);
    const bool quiet = tip_.quietUntil.isValid();
    if (count != shownCount_ || failed != shownFailed_ || quiet != shownQuiet_) {
        shownCount_ = count;
        shownFailed_ = failed;
        shownQuiet_ = quiet;
        presence_->setIcon(stateIcon(base_, count, failed, quiet));
    }
}

void TrayIcon::setWindowShown(bool shown) {
    showHide_->setText(shown ? u"Hide"_s : u"Show"_s);
}

void TrayIcon::setStartAtLogin(bool enabled) {
    startAtLogin_->setChecked(enabled);
}

void TrayIcon::show(const Notice& notice) {
    balloonClick_ = notice.click;
    presence_->showMessage(notice.summary, notice.body);
}
