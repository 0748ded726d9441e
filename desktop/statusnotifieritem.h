// The program's icon as a StatusNotifierItem on the session bus, the tray of KDE, LXQt, Xfce and
// most Wayland panels: the icon as pixmaps, the tool tip, a click, and the menu beside it. It is
// registered with the desktop's StatusNotifierWatcher whenever one takes the watcher's name, and
// again after each failure until that watcher takes it.
#pragma once

#include <QDBusVirtualObject>
#include <QIcon>
#include <QList>
#include <QPoint>
#include <QString>
#include <QVariant>

class DBusMenu;
class QAction;
class QTimer;

class StatusNotifierItem : public QDBusVirtualObject {
    Q_OBJECT
public:
    // id names the program to the hosts. The actions are the item's menu, followed as they
    // change; they stay the caller's.
    StatusNotifierItem(const QString& id, const QList<QAction*>& menu, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& tip);

    // Registers with the watcher at this unique bus name, at once and again after each failure;
    // an empty name: none is there.
    void registerWith(const QString& watcher);

Q_SIGNALS:
    // A click on the icon, at a place on the screen.
    void activated(const QPoint& at);
    // A host that shows no menu of its own asks the item to show one.
    void contextMenuRequested(const QPoint& at);

private:
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QVariantMap properties() const;
    void sendRegistration();
    void signal(const QString& name);

    QString id_;
    // The icon as the protocol has it, made once for each icon.
    QVariant iconPixmaps_;
    QString toolTip_;
    DBusMenu* menu_;
    bool exported_ = false;
    QString watcher_;
    int failures_ = 0;
    // Answers to an earlier registration are stale.
    quint64 attempt_ = 0;
    QTimer* retry_;
};
