#include "desktop/windowactivation.h"

#include <QGuiApplication>
#include <QWidget>

namespace WindowActivation {

QByteArray grantForeground() {
    // Set by the desktop for the launched program (xdg-activation); it lets the window that
    // uses it take the focus.
    return qgetenv("XDG_ACTIVATION_TOKEN");
}

void bringToFront(QWidget* window, const QByteArray& token) {
    // Qt's Wayland plugin spends this token at the next activation request.
    if (!token.isEmpty() &&
        QGuiApplication::platformName().startsWith(QLatin1StringView("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", token);
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace WindowActivation
