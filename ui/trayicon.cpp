#include "ui/trayicon.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

namespace {

constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64};

// The program's icon, dimmed while no friend is online; with friends online, their number on a
// green badge.
QIcon stateIcon(qsizetype friendsOnline) {
    const QIcon base(u":/tavik.png"_s);
    QIcon icon;
    for (int size : IconSizes) {
        QPixmap pixmap =
            base.pixmap(size, size, friendsOnline > 0 ? QIcon::Normal : QIcon::Disabled);
        if (friendsOnline > 0) {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            const QString count = friendsOnline > 99 ? u"99+"_s : QString::number(friendsOnline);
            const qreal badge = size * (count.size() > 1 ? 0.7 : 0.56);
            const QRectF circle(size - badge, size - badge, badge, badge);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(24, 150, 60));
            painter.drawEllipse(circle);
            QFont font = painter.font();
            font.setBold(true);
            font.setPixelSize(std::max(6, int(badge * (count.size() > 2 ? 0.45 : 0.7))));
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(circle, Qt::AlignCenter, count);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent)
    , menu_(new QMenu)
    , icon_(new QSystemTrayIcon(this))
    , showHide_(menu_->addAction(u"Hide"_s)) {
    menu_->setObjectName(u"TrayMenu"_s);
    connect(showHide_, &QAction::triggered, this, &TrayIcon::showHideRequested);
    connect(menu_->addAction(u"update"_s), &QAction::triggered, this, &TrayIcon::updateRequested);
    connect(menu_->addAction(u"chat"_s), &QAction::triggered, this, &TrayIcon::chatRequested);
    menu_->addSeparator();
    startAtLogin_ = menu_->addAction(u"Start at login"_s);
    startAtLogin_->setCheckable(true);
    connect(startAtLogin_, &QAction::triggered, this, &TrayIcon::startAtLoginRequested);
    menu_->addSeparator();
    connect(menu_->addAction(u"Quit"_s), &QAction::triggered, this, &TrayIcon::quitRequested);

    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger)
                    Q_EMIT showHideRequested();
            });
    // A click on a notice opens the chat, as the desktop's own notices do.
    connect(icon_, &QSystemTrayIcon::messageClicked, this, [this] {
        if (actions_.openChat)
            actions_.openChat();
    });
    setFriendsOnline({});
    icon_->show();
}

TrayIcon::~TrayIcon() {
    delete menu_;
}

bool TrayIcon::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString TrayIcon::toolTipFor(const QStringList& friends) {
    if (friends.isEmpty())
        return u"tavik: no friends online"_s;
    // A tray's tool tip is small: the first few are named, the rest counted.
    constexpr qsizetype Named = 10;
    QString tip = friends.size() == 1 ? u"tavik: 1 friend online"_s
                                      : u"tavik: %1 friends online"_s.arg(friends.size());
    for (qsizetype i = 0; i < std::min(friends.size(), Named); ++i)
        tip += u'\n' + friends[i];
    if (friends.size() > Named)
        tip += u"\n+%1 more"_s.arg(friends.size() - Named);
    return tip;
}

void TrayIcon::setFriendsOnline(const QStringList& friends) {
    // Plain text on Windows and in a StatusNotifierItem's title. An XEmbed tray shows it as a
    // QToolTip, which takes rich text only when the first line looks like it; that line is ours.
    icon_->setToolTip(toolTipFor(friends));
    if (friends.size() != shownCount_) {
        shownCount_ = friends.size();
        icon_->setIcon(stateIcon(friends.size()));
    }
}

void TrayIcon::setWindowShown(bool shown) {
    showHide_->setText(shown ? u"Hide"_s : u"Show"_s);
}

void TrayIcon::setStartAtLogin(bool enabled) {
    startAtLogin_->setChecked(enabled);
}

void TrayIcon::notify(const QStringList& friends, const QString& stamp, bool) {
    if (!friends.isEmpty())
        icon_->showMessage(arrivalSummary(friends), arrivalBody(stamp),
                           QSystemTrayIcon::Information);
}
