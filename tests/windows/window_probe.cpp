// Looks at the client's main window from another process of the same Wine prefix, as a user's tools
// would: how many there are, caption, client area, placement on the monitor's work area, the smallest
// size a resize can reach; then asks it to close. Prints one "key=value" line per fact.
#include <windows.h> // first: the other system headers build on it

#include <cstdio>
#include <vector>

namespace {

constexpr wchar_t window_class[] = L"KorvidWindow";

BOOL CALLBACK collect(HWND hwnd, LPARAM found) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    if (IsWindowVisible(hwnd) && lstrcmpW(name, window_class) == 0) {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(hwnd);
    }
    return TRUE;
}

} // namespace

int main() {
    std::vector<HWND> windows;
    for (int i = 0; i < 240 && windows.empty(); ++i) {
        EnumWindows(&collect, reinterpret_cast<LPARAM>(&windows));
        if (windows.empty()) {
            Sleep(250);
        }
    }
    std::printf("windows=%zu\n", windows.size());
    if (windows.empty()) {
        return 1;
    }
    HWND window = windows.front();

    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    char title_utf8[256] = {};
    WideCharToMultiByte(CP_UTF8, 0, title, -1, title_utf8, sizeof title_utf8, nullptr, nullptr);
    std::printf("title=%s\n", title_utf8);

    HDC screen = GetDC(nullptr);
    std::printf("dpi=%d\n", GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);

    RECT client{};
    GetClientRect(window, &client);
    std::printf("client=%ldx%ld\n", client.right - client.left, client.bottom - client.top);

    RECT outer{};
    GetWindowRect(window, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    // Twice the distance of each centre from the work area's centre, so it stays an integer.
    std::printf("centre_offset=%ld,%ld\n", (outer.left + outer.right) - (work.left + work.right),
                (outer.top + outer.bottom) - (work.top + work.bottom));

    // A resize far below the minimum, as a drag of the border would ask for.
    SetWindowPos(window, nullptr, 0, 0, 40, 40, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(window, &client);
    std::printf("smallest_client=%ldx%ld\n", client.right - client.left, client.bottom - client.top);

    std::fflush(stdout);
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
}
