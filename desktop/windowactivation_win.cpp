#include "desktop/windowactivation.h"

#include <QWidget>

#include <windows.h>

namespace WindowActivation {

QByteArray grantForeground() {
    // Windows lets only the foreground program hand the foreground on; the second start was
    // just launched by the user, so it may.
    AllowSetForegroundWindow(ASFW_ANY);
    return {};
}

void bringToFront(QWidget* window, const QByteArray&) {
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    SetForegroundWindow(reinterpret_cast<HWND>(window->winId()));
}

} // namespace WindowActivation
