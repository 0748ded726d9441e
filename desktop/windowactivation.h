// Bringing the running window to the front when the program is started a second time.
#pragma once

#include <QByteArray>

class QWidget;

namespace WindowActivation {

// What a second start hands the running program so that the desktop lets it take the focus:
// on Wayland the token the second start was launched with; on Windows the right to come to the
// front is granted here and nothing needs handing over.
QByteArray grantForeground();

// Restores a minimised or hidden window, raises it and asks for the focus, with the token a
// second start handed over.
void bringToFront(QWidget* window, const QByteArray& token);

} // namespace WindowActivation
