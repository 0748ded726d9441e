/*
 * Asks the Windows shell for the user's notification state afresh at each isOn() and reduces it to
 * yes or no.
 */
#include "notify/donotdisturb.h"

#include "notify/shellquiet_win.h"

#include <windows.h>

#include <shellapi.h>

bool shellAsksForQuiet(int state) {
    switch (state) {
    case QUNS_BUSY:
    case QUNS_RUNNING_D3D_FULL_SCREEN:
    case QUNS_PRESENTATION_MODE:
    case QUNS_QUIET_TIME:
        return true;
    default:
        return false;
    }
}

namespace {

class ShellDoNotDisturb : public DoNotDisturb {
public:
    bool isOn() override {
        QUERY_USER_NOTIFICATION_STATE state{};
        // A failed query counts as not quiet, and the state is looked at only after success.
        return SUCCEEDED(SHQueryUserNotificationState(&state)) && shellAsksForQuiet(state);
    }
};

} // namespace

std::unique_ptr<DoNotDisturb> makeDoNotDisturb() {
    return std::make_unique<ShellDoNotDisturb>();
}
