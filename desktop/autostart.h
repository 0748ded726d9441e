// "Start at login": the desktop starts tavik when the user logs in, as its menu entry does.
#pragma once

namespace Autostart {

bool isEnabled();

// Adds or removes the desktop's start-at-login entry; throws TavikError saying why it could not.
void setEnabled(bool enabled);

} // namespace Autostart
