#include "notify/donotdisturb.h"

#include <windows.h>

#include <shellapi.h>

namespace {

class ShellDoNotDisturb : public DoNotDisturb {
public:
    bool isOn() override {
        QUERY_USER_NOTIFICATION_STATE state{};
        if (FAILED(SHQueryUserNotificationState(&state)))
            return false;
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
};

} // namespace

std::unique_ptr<DoNotDisturb> makeDoNotDisturb() {
    return std::make_unique<ShellDoNotDisturb>();
}
