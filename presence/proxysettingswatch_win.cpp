/*
 * Emits changed() when Windows signals a change in the Internet Settings of the user or of the
 * machine. Each key has its own event, which a QWinEventNotifier brings into the Qt event loop;
 * the handler there arms the key again and tells the listeners. A key that cannot be armed is left
 * out, and the other is still watched.
 */
#include "presence/proxysettingswatch.h"

#include <QWinEventNotifier>

#include <windows.h>

#include <vector>

namespace {

// One registry key, watched with its subkeys: Windows signals the event at a change, once per
// request, so each signal asks again.
class KeyWatch {
public:
    KeyWatch(HKEY root, const wchar_t* path) {
        if (RegOpenKeyExW(root, path, 0, KEY_NOTIFY, &key_) != ERROR_SUCCESS)
            key_ = nullptr;
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    ~KeyWatch() {
        if (key_)
            RegCloseKey(key_);
        if (event_)
            CloseHandle(event_);
    }
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

    // The last TRUE makes the request asynchronous: the call returns at once and the event is
    // signalled later, where FALSE would block until a change.
    bool arm() {
        return key_ && event_ &&
               RegNotifyChangeKeyValue(key_, TRUE,
                                       REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, event_,
                                       TRUE) == ERROR_SUCCESS;
    }
    HANDLE event() const { return event_; }

private:
    HKEY key_ = nullptr;
    HANDLE event_ = nullptr;
};

class RegistrySettingsWatch : public ProxySettingsWatch {
public:
    RegistrySettingsWatch() {
        const wchar_t* path = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            auto key = std::make_unique<KeyWatch>(root, path);
            if (!key->arm())
                continue;
            auto notifier = std::make_unique<QWinEventNotifier>(key->event());
            // The raw pointer stays good after the move into keys_, which moves the owner and not
            // the KeyWatch.
            connect(notifier.get(), &QWinEventNotifier::activated, this, [this, raw = key.get()] {
                // Armed before the signal goes out, so a change made while listeners read the
                // settings is signalled too.
                raw->arm();
                Q_EMIT changed();
            });
            keys_.push_back(std::move(key));
            notifiers_.push_back(std::move(notifier));
        }
    }

private:
    std::vector<std::unique_ptr<KeyWatch>> keys_;
    // Declared after the keys, so that they stop waiting before the events are closed.
    std::vector<std::unique_ptr<QWinEventNotifier>> notifiers_;
};

} // namespace

std::unique_ptr<ProxySettingsWatch> makeProxySettingsWatch() {
    return std::make_unique<RegistrySettingsWatch>();
}
