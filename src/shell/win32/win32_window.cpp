/*
 * Opens and runs the shell's native windows: a top-level window built from a description and,
 * inside it, a child host that the web view fills. The classes must be registered before create()
 * opens both windows hidden; attach_webview() and show() then complete the start. The window
 * procedure finds the Window through the handle's user data and passes messages to handle(), and a
 * size change travels from the outer window to the host and on to the web view. A null m_hwnd
 * marks a closed window, and the loop ends when no window in the backend's list has one left.
 */
#include "shell/win32/win32_window.h"

#include "shell/win32/win32_texts.h"

#include <cmath>

namespace korvid::shell::win32 {
namespace {

// Functions of newer Windows versions, looked up at run time so the program still loads without them.
template <class Fn>
Fn user32_function(const char* name) {
    // GetModuleHandleW adds no reference, so there is nothing to free. Null, from a missing module
    // or a missing export, tells the caller to use its fallback.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

// Tries the window's own DPI, then the screen's, then 96, so the result is never zero.
UINT window_dpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // Looked up once; a null result is kept too, so later calls on an older system go straight to
    // the fallback.
    static const auto get_dpi_for_window = user32_function<GetDpiForWindowFn>("GetDpiForWindow");
    if (get_dpi_for_window && hwnd) {
        if (UINT dpi = get_dpi_for_window(hwnd)) {
            return dpi;
        }
    }
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

int physical(double logical, double scale) {
    // Rounds to the nearest pixel: 33 at scale 1.25 is 41.25 and gives 41, while 35 is 43.75 and
    // gives 44.
    return static_cast<int>(std::lround(logical * scale));
}

constexpr wchar_t personalize_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

} // namespace

bool system_uses_dark_theme() noexcept {
    // Starts as light, and a missing value or one of another type makes the read fail, so both
    // cases count as light.
    DWORD light = 1;
    DWORD size = sizeof(light);
    if (RegGetValueW(HKEY_CURRENT_USER, personalize_key, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                     &light, &size) != ERROR_SUCCESS) {
        return false;
    }
    return light == 0;
}

std::optional<Error> Window::register_classes(HINSTANCE instance) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Win32 accepts a system colour index plus one in place of a brush handle; the offset keeps
    // index 0 apart from a null brush.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = texts::window_class;
    // An existing class counts as success, so a second call in the same process succeeds as well.
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return Error{std::string(texts::register_window_class_failed) +
                     hresult_text(HRESULT_FROM_WIN32(GetLastError()))};
    }
    // Without a background brush the host erases nothing, which leaves its area to the web view.
    WNDCLASSEXW host_class{};
    host_class.cbSize = sizeof(host_class);
    host_class.lpfnWndProc = &host_procedure;
    host_class.hInstance = instance;
    host_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    host_class.lpszClassName = texts::webview_host_class;
    if (!RegisterClassExW(&host_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return Error{std::string(texts::register_window_class_failed) +
                     hresult_text(HRESULT_FROM_WIN32(GetLastError()))};
    }
    return std::nullopt;
}

Window::Window(Backend& backend, WindowDescription description)
    : m_backend(&backend), m_description(std::move(description)) {}

Window::~Window() {
    destroy();
}

Result<std::unique_ptr<Window>> Window::create(Backend& backend, WindowDescription description) {
    std::unique_ptr<Window> window(new Window(backend, std::move(description)));
    const auto& d = window->m_description;

    // WS_VISIBLE is left out to keep the window hidden until show(); clipping keeps the parent
    // from painting over the host.
    DWORD style = WS_CLIPCHILDREN;
    if (d.decorations) {
        style |= WS_CAPTION | WS_SYSMENU | WS_BORDER;
        if (d.minimizable) {
            style |= WS_MINIMIZEBOX;
        }
        if (d.maximizable) {
            style |= WS_MAXIMIZEBOX;
        }
    } else {
        style |= WS_POPUP;
    }
    if (d.resizable) {
        style |= WS_SIZEBOX;
    }
    DWORD ex_style = WS_EX_WINDOWEDGE | WS_EX_APPWINDOW;
    if (d.always_on_top) {
        ex_style |= WS_EX_TOPMOST;
    }
    if (d.skip_taskbar) {
        // WS_EX_APPWINDOW would force a taskbar button, so it has to go when the tool window style
        // is set.
        ex_style = (ex_style & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW;
    }
    if (d.no_redirection_bitmap) {
        ex_style |= WS_EX_NOREDIRECTIONBITMAP;
    }
    // outer_size() computes the frame from these copies, so they must be set before place() runs.
    window->m_style = style;
    window->m_ex_style = ex_style;

    std::wstring title = to_wide(d.title);
    // The last argument lets window_procedure() link the handle to this object during WM_NCCREATE,
    // before the call returns.
    window->m_hwnd =
        CreateWindowExW(ex_style, texts::window_class, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, backend.instance, window.get());
    if (!window->m_hwnd) {
        return Error{std::string(texts::create_window_failed) +
                     hresult_text(HRESULT_FROM_WIN32(GetLastError()))};
    }
    // Greys out the close command; handle() also drops WM_CLOSE, which covers the other ways to
    // ask for closing.
    if (!d.closable) {
        if (HMENU menu = GetSystemMenu(window->m_hwnd, FALSE)) {
            EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
        }
    }
    if (backend.big_icon) {
        SendMessageW(window->m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(backend.big_icon));
    }
    if (backend.small_icon) {
        SendMessageW(window->m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(backend.small_icon));
    }
    if (d.content_protected) {
        SetWindowDisplayAffinity(window->m_hwnd, WDA_MONITOR);
    }
    window->place();

    // Read after place(), so the host starts at the final client size. The WM_SIZE sent by place()
    // found no host yet and moved nothing.
    RECT client{};
    GetClientRect(window->m_hwnd, &client);
    window->m_host =
        CreateWindowExW(0, texts::webview_host_class, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                        client.right, client.bottom, window->m_hwnd, nullptr, backend.instance, window.get());
    if (!window->m_host) {
        return Error{std::string(texts::create_window_failed) +
                     hresult_text(HRESULT_FROM_WIN32(GetLastError()))};
    }
    // The baseline that theme_may_have_changed() compares with.
    window->m_dark = system_uses_dark_theme();
    return window;
}

double Window::scale() const noexcept {
    // 96 DPI is 100 percent, so 144 gives 1.5; the floating-point divisor keeps the fraction.
    return window_dpi(m_hwnd) / 96.0;
}

SIZE Window::outer_size(int width, int height) const noexcept {
    RECT rect{0, 0, width, height};
    using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjust_for_dpi = user32_function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    // The plain call knows nothing of this window's DPI, so it serves only where the newer
    // function is missing or fails.
    if (!adjust_for_dpi || !adjust_for_dpi(&rect, m_style, FALSE, m_ex_style, window_dpi(m_hwnd))) {
        AdjustWindowRectEx(&rect, m_style, FALSE, m_ex_style);
    }
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void Window::place() {
    const auto& d = m_description;
    double s = scale();
    SIZE size = outer_size(physical(d.width, s), physical(d.height, s));
    int x = 0;
    int y = 0;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (d.position) {
        x = physical(d.position->x, s);
        y = physical(d.position->y, s);
    } else if (d.center) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        if (GetMonitorInfoW(MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
            const RECT& work = monitor.rcWork;
            // Adding work.left keeps the result on the window's monitor: a work area from 1920 to
            // 3840 and a width of 800 give 1920 + 560 = 2480.
            x = work.left + ((work.right - work.left) - size.cx) / 2;
            y = work.top + ((work.bottom - work.top) - size.cy) / 2;
        } else {
            flags |= SWP_NOMOVE;
        }
    } else {
        flags |= SWP_NOMOVE;
    }
    SetWindowPos(m_hwnd, nullptr, x, y, size.cx, size.cy, flags);
}

// m_webview is set only on success, which is why the message handlers test it for null.
std::optional<Error> Window::attach_webview(const config::Config& config, WebviewDescription webview) {
    auto created =
        Webview::create(*m_backend, config, m_description.label, m_hwnd, m_host, std::move(webview));
    if (!created) {
        return std::move(created).error();
    }
    m_webview = std::move(*created);
    return std::nullopt;
}

void Window::rebuild_webview() {
    if (!m_webview || m_rebuilding) {
        return;
    }
    // Messages can be handled while rebuild() runs; the flag turns a second request in that time
    // into a no-op.
    m_rebuilding = true;
    auto error = m_webview->rebuild(*m_backend, m_backend->app->config());
    m_rebuilding = false;
    if (!m_hwnd) {
        // The window was closed while the engine started again: the run ends as a closed window ends it.
        m_webview->close();
        return;
    }
    if (error) {
        // The run cannot go on without a web view: it ends with this one failure, reported once, as a
        // failure to start is.
        m_backend->failure = std::move(*error);
        // Only the native windows go; the objects stay in the list, so the loop is not disturbed.
        // The last WM_DESTROY posts the quit message.
        for (const auto& window : m_backend->windows) {
            window->destroy();
        }
    }
}

void Window::show() {
    const auto& d = m_description;
    if (!d.visible) {
        return;
    }
    // Maximized wins over the focus setting; without either, the window appears but does not
    // become active.
    int show = d.maximized ? SW_SHOWMAXIMIZED : (d.focus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
    ShowWindow(m_hwnd, show);
    UpdateWindow(m_hwnd);
    if (d.focus && d.focusable) {
        SetForegroundWindow(m_hwnd);
        if (m_webview) {
            m_webview->focus();
        }
    }
}

// DestroyWindow sends WM_DESTROY before it returns, and that clears m_hwnd. A repeated call, such
// as the destructor's, therefore skips the native part.
void Window::destroy() noexcept {
    if (m_webview) {
        m_webview->close();
    }
    if (m_hwnd) {
        DestroyWindow(m_hwnd);
    }
}

void Window::theme_may_have_changed() {
    bool dark = system_uses_dark_theme();
    // The system can announce one theme change several times; only a real difference reaches the
    // web view.
    if (dark == m_dark) {
        return;
    }
    m_dark = dark;
    if (m_webview) {
        m_webview->follow_theme(dark);
    }
}

LRESULT Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        const auto& d = m_description;
        double s = scale();
        // A missing side is computed as 0 and then not written. With only a minimum width of 400
        // at scale 1.5, outer_size(600, 0) is called and just the x limit changes.
        if (d.min_width || d.min_height) {
            SIZE min =
                outer_size(physical(d.min_width.value_or(0), s), physical(d.min_height.value_or(0), s));
            if (d.min_width) {
                info->ptMinTrackSize.x = min.cx;
            }
            if (d.min_height) {
                info->ptMinTrackSize.y = min.cy;
            }
        }
        if (d.max_width || d.max_height) {
            SIZE max =
                outer_size(physical(d.max_width.value_or(0), s), physical(d.max_height.value_or(0), s));
            if (d.max_width) {
                info->ptMaxTrackSize.x = max.cx;
            }
            if (d.max_height) {
                info->ptMaxTrackSize.y = max.cy;
            }
        }
        return 0;
    }
    case WM_SIZE:
        // Moving the host sends it a WM_SIZE of its own, and host_procedure() then fits the web
        // view. The host is null while create() is still running.
        if (m_host) {
            MoveWindow(m_host, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
        }
        return 0;
    case WM_MOVE:
    case WM_MOVING:
        if (m_webview) {
            m_webview->notify_parent_moved();
        }
        break;
    case WM_SETFOCUS:
        if (m_webview) {
            m_webview->focus();
        }
        return 0;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        // The system proposes a rectangle for the new DPI; taking it over also triggers WM_SIZE,
        // which resizes the host.
        SetWindowPos(m_hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SETTINGCHANGE:
        if (lparam && lstrcmpW(reinterpret_cast<LPCWSTR>(lparam), L"ImmersiveColorSet") == 0) {
            theme_may_have_changed();
        }
        break;
    case rebuild_webview_message:
        rebuild_webview();
        return 0;
    case unresponsive_page_message:
        if (m_webview) {
            m_webview->ask_about_unresponsive_page();
        }
        return 0;
    case WM_CLOSE:
        if (!m_description.closable) {
            return 0;
        }
        break;
    case WM_DESTROY: {
        if (m_webview) {
            m_webview->close();
        }
        // Cleared before the search below, and later messages for this handle then go straight to
        // the default procedure.
        m_hwnd = nullptr;
        m_host = nullptr;
        bool any_left = false;
        for (const auto& window : m_backend->windows) {
            any_left = any_left || (window.get() != this && window->m_hwnd);
        }
        // The last window closed ends the event loop.
        if (!any_left) {
            PostQuitMessage(0);
        }
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(m_hwnd, message, wparam, lparam);
}

LRESULT CALLBACK Window::window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Window*>(create->lpCreateParams);
        // Set here because handle() uses m_hwnd for messages that arrive before CreateWindowExW
        // has returned.
        self->m_hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Covers messages sent before WM_NCCREATE, when no object is linked yet, and those that follow
    // WM_DESTROY.
    if (!self || !self->m_hwnd) {
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    // No exception ever unwinds into the system's window procedure.
    try {
        return self->handle(message, wparam, lparam);
    } catch (...) {
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

LRESULT CALLBACK Window::host_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        // Links the host to the same Window but leaves m_hwnd alone, since that names the outer
        // window.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (message == WM_SIZE) {
        auto* owner = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (owner && owner->m_webview) {
            owner->m_webview->fit_to_host();
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

} // namespace korvid::shell::win32
