// The Start menu's and the login's way into tavik: it makes the user's own tavik folder
// (%APPDATA%\tavik) when missing and starts tavik.exe, from beside it, in that folder, since
// the program keeps its files in the folder it runs in.
#include <windows.h>

#include <shlobj.h>

#include <string>

namespace {

// There is no window yet to say it in, so a message box says why tavik did not start.
int fail(const std::wstring& what) {
    std::wstring reason(512, L'\0');
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, GetLastError(), 0, reason.data(),
                                        static_cast<DWORD>(reason.size()), nullptr);
    reason.resize(length);
    MessageBoxW(nullptr, (L"tavik could not start: " + what + L"\n" + reason).c_str(), L"tavik",
                MB_OK | MB_ICONERROR);
    return 1;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    PWSTR appData = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &appData)))
        return fail(L"the application data folder is unknown.");
    const std::wstring folder = std::wstring(appData) + L"\\tavik";
    CoTaskMemFree(appData);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return fail(L"the folder " + folder + L" cannot be made.");

    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length == 0)
            return fail(L"the program's own path is unknown.");
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    program = program.substr(0, program.find_last_of(L'\\') + 1) + L"tavik.exe";

    // The way the launcher was asked to show (normal, minimised) goes on to the program.
    STARTUPINFOW startup{};
    GetStartupInfoW(&startup);
    startup.cb = sizeof(startup);
    std::wstring commandLine = L"\"" + program + L"\"";
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &started))
        return fail(program + L" cannot be started.");
    // Only the foreground process may bring a window to the front or let another do it. The user
    // started the launcher, not tavik.exe: the launcher passes that right on, so that a second
    // start can hand it to the running window.
    AllowSetForegroundWindow(started.dwProcessId);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return 0;
}
