// The program's icon, tool tip and menu in whatever tray the desktop has, for the whole run:
// Windows' notification area; on Linux the StatusNotifierItem host of a panel where one is
// registered, else an XEmbed tray (X11 only), moving between them as the desktop's tray changes
// kind and coming back to each tray that restarts.
#pragma once

#include <QObject>

#include <memory>

class QIcon;
class QMenu;
class QSystemTrayIcon;

class TrayPresence : public QObject {
    Q_OBJECT
public:
    enum class Kind {
        // In no tray: none is there (or none that this platform can use) yet.
        None,
        // An item a StatusNotifierItem host shows.
        StatusNotifierItem,
        // Qt's own tray icon: in Windows' notification area, or docked in an XEmbed tray once one
        // is there.
        SystemTrayIcon,
    };
    Q_ENUM(Kind)

    // The menu stays the caller's and must outlive this.
    explicit TrayPresence(QMenu* menu, QObject* parent = nullptr);
    ~TrayPresence() override;

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& tip);
    // A balloon or toast of the icon, where it is Qt's own tray icon.
    void showMessage(const QString& title, const QString& body);

    Kind kind() const;
    // Asks the desktop again whether its tray is still there, where it may not say so itself.
    void lookAgain();
    // Qt's own tray icon where one is made: on Windows always, on Linux once an XEmbed tray is
    // to be used.
    QSystemTrayIcon* systemTrayIcon() const;

Q_SIGNALS:
    // A click on the icon.
    void activated();
    void messageClicked();
    void kindChanged(TrayPresence::Kind kind);

private:
    struct Platform;
    std::unique_ptr<Platform> platform_;
};
