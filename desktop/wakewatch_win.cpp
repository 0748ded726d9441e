#include "desktop/wakewatch.h"

#include <QNetworkInformation>

#include <windows.h>

namespace {

const wchar_t* const ClassName = L"tavik.WakeWatch";

// Windows tells every top-level window of a resume with WM_POWERBROADCAST. A hidden window of
// the watch's own gets it whether or not the program's window exists or is shown, and without
// Qt's window procedure in between; message-only windows get no broadcasts, so it is a plain
// one that is never shown.
class PowerWakeWatch : public WakeWatch {
public:
    PowerWakeWatch() {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &PowerWakeWatch::windowProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = ClassName;
        // A second watch finds the class there already.
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, ClassName, L"tavik", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  instance, nullptr);
        if (!window_)
            return;
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        setWatchingSleep();
    }
    ~PowerWakeWatch() override {
        if (window_)
            DestroyWindow(window_);
    }

protected:
    // Qt's network information follows the system's network list where its plugin is there.
    void followNetwork() override {
        using Reachability = QNetworkInformation::Reachability;
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            return;
        const QNetworkInformation* network = QNetworkInformation::instance();
        setWatchingNetwork(true);
        networkFound(network->reachability() == Reachability::Online);
        connect(network, &QNetworkInformation::reachabilityChanged, this,
                [this](Reachability now) { networkChanged(now == Reachability::Online); });
    }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // A resume the user started brings both; one the system started, only the first.
        if (message == WM_POWERBROADCAST &&
            (wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND)) {
            if (auto* watch =
                    reinterpret_cast<PowerWakeWatch*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                watch->woke();
            return TRUE;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND window_ = nullptr;
};

} // namespace

std::unique_ptr<WakeWatch> makeWakeWatch() {
    return std::make_unique<PowerWakeWatch>();
}
