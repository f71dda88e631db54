// A top-level Win32 window built from a window description, with a child window that hosts its web view.
#pragma once

#include "shell/win32/win32_backend.h"
#include "shell/win32/wv2_webview.h"
#include "shell/window.h"

#include <windows.h>

#include <memory>

namespace korvid::shell::win32 {

class Window {
public:
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    // Registers the window classes once per process.
    [[nodiscard]] static std::optional<Error> register_classes(HINSTANCE instance);

    // Creates the window hidden, sized and placed from the description. It is shown by show().
    [[nodiscard]] static Result<std::unique_ptr<Window>> create(Backend& backend,
                                                                WindowDescription description);

    [[nodiscard]] std::optional<Error> attach_webview(const config::Config& config,
                                                      WebviewDescription webview);
    void show();

    [[nodiscard]] HWND hwnd() const noexcept { return m_hwnd; }
    [[nodiscard]] const std::string& label() const noexcept { return m_description.label; }
    // Destroys the native window without waiting for a close request.
    void destroy() noexcept;

private:
    Window(Backend& backend, WindowDescription description);

    static LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    static LRESULT CALLBACK host_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

    [[nodiscard]] double scale() const noexcept;
    // The outer size of a window whose client area measures `width` x `height` physical pixels.
    [[nodiscard]] SIZE outer_size(int width, int height) const noexcept;
    void place();
    void theme_may_have_changed();
    // The engine's browser process ended: the web view is built again, or the run ends with the
    // failure (Backend::failure).
    void rebuild_webview();

    Backend* m_backend;
    WindowDescription m_description;
    HWND m_hwnd = nullptr;
    HWND m_host = nullptr;
    DWORD m_style = 0;
    DWORD m_ex_style = 0;
    bool m_dark = false;
    bool m_rebuilding = false;
    std::unique_ptr<Webview> m_webview;
};

// Whether the system asks applications for their dark theme.
[[nodiscard]] bool system_uses_dark_theme() noexcept;

} // namespace korvid::shell::win32
