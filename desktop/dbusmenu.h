// A menu's actions as com.canonical.dbusmenu, the menu a StatusNotifierItem host shows beside the
// icon: labels, separators, enabled and check states follow the actions as they change, and a
// click in the host triggers the action.
#pragma once

#include <QDBusVirtualObject>
#include <QList>
#include <QPointer>
#include <QVariantMap>

class QAction;

class DBusMenu : public QDBusVirtualObject {
    Q_OBJECT
public:
    // The actions stay the caller's; one that is deleted leaves its place empty.
    explicit DBusMenu(const QList<QAction*>& actions, QObject* parent = nullptr);

    // Puts the menu on the bus at the path; false where that failed.
    bool exportOn(QDBusConnection bus, const QString& path);

private:
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    // Item 0 is the menu itself; item i the action at i - 1.
    QVariantMap propertiesOf(int id) const;
    bool isItem(int id) const { return id >= 0 && id <= actions_.size(); }
    // Tells the hosts what changed in an item's properties.
    void changed(int id);
    // A click in a host; nothing for the menu itself, a separator or a disabled action.
    void click(int id);

    QList<QPointer<QAction>> actions_;
    // Each action's properties as the hosts were told them last.
    QList<QVariantMap> told_;
    QString path_;
    // The layout never changes: the actions are fixed, only their properties change.
    static constexpr quint32 Revision = 1;
};
