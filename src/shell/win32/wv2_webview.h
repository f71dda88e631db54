// One WebView2 web view: the engine environment, its controller in a child window of the main window,
// the settings, the decision hooks, the bridge, the local content and the drop target.
#pragma once

#include "shell/win32/win32_backend.h"
#include "shell/window.h"

#include <windows.h>

#include <memory>

namespace korvid::shell::win32 {

class DropTarget;

class Webview {
public:
    Webview(const Webview&) = delete;
    Webview& operator=(const Webview&) = delete;
    ~Webview();

    // Builds the web view inside `host` (a child window that it fills) and starts loading the
    // description's url. `window` is the top-level window that owns `host`.
    [[nodiscard]] static Result<std::unique_ptr<Webview>> create(Backend& backend,
                                                                 const config::Config& config,
                                                                 std::string label, HWND window, HWND host,
                                                                 WebviewDescription description);

    // The host window changed size: the engine fills it.
    void fit_to_host() noexcept;
    void notify_parent_moved() noexcept;
    void focus() noexcept;
    // The system theme changed (light or dark).
    void follow_theme(bool dark) noexcept;
    // Closes the engine's controller; the web view is gone afterwards.
    void close() noexcept;

private:
    explicit Webview(WebviewDescription description) : m_description(std::move(description)) {}

    [[nodiscard]] std::optional<Error> start_engine(Backend& backend, const config::Config& config);
    [[nodiscard]] std::optional<Error> apply_settings();
    [[nodiscard]] std::optional<Error> attach_hooks();
    [[nodiscard]] std::optional<Error> attach_bridge_and_page_scripts(const config::Config& config);
    [[nodiscard]] std::optional<Error> attach_local_content(const config::Config& config);
    void take_over_drops(Backend& backend);
    [[nodiscard]] std::optional<Error> navigate_to_start();

    std::string m_label;
    HWND m_window = nullptr;
    HWND m_host = nullptr;
    WebviewDescription m_description;
    com_ptr<wv2::ICoreWebView2Environment> m_environment;
    com_ptr<wv2::ICoreWebView2Controller> m_controller;
    com_ptr<wv2::ICoreWebView2> m_webview;
    std::vector<HWND> m_drop_windows;
    com_ptr<DropTarget> m_drop_target;
    bool m_closed = false;
    // Shared with every handler we give the engine, which may outlive this object.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace korvid::shell::win32
