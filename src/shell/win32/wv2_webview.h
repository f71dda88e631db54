// One WebView2 web view: the engine environment, its controller in a child window of the main window,
// the settings, the decision hooks, the bridge, the local content and the drop target; and its recovery
// when one of the engine's processes fails.
#pragma once

#include "shell/recovery.h"
#include "shell/win32/win32_backend.h"
#include "shell/window.h"

#include <windows.h>

#include <memory>

namespace korvid::shell::win32 {

class DropTarget;

// The report of a web view that could not be made: the engine's result, in the start-up failure's words.
[[nodiscard]] Error creation_error(HRESULT hr);

// Posted to the web view's top-level window when the engine's browser process has ended: the window
// calls rebuild() from its own message loop.
inline constexpr UINT rebuild_webview_message = WM_APP + 1;
// Posted to the web view's top-level window when the engine reports that the page's renderer stopped
// answering: the window calls ask_about_unresponsive_page() from its own message loop.
inline constexpr UINT unresponsive_page_message = WM_APP + 2;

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
    // The engine's browser process ended, and every engine object with it: closes what is left and
    // builds the web view again in the same host, exactly as create() does (a new environment,
    // controller, settings, hooks, scripts and local content), then loads the description's url.
    [[nodiscard]] std::optional<Error> rebuild(Backend& backend, const config::Config& config);
    // Asks the user whether to wait for the page that stopped answering or to reload it (the engine's
    // reload, which the navigation hook decides). One question at a time; it closes by itself when the
    // renderer is gone anyway.
    void ask_about_unresponsive_page() noexcept;

private:
    explicit Webview(WebviewDescription description) : m_description(std::move(description)) {}

    [[nodiscard]] std::optional<Error> build(Backend& backend, const config::Config& config);
    [[nodiscard]] std::optional<Error> start_engine(Backend& backend, const config::Config& config);
    [[nodiscard]] std::optional<Error> apply_settings();
    [[nodiscard]] std::optional<Error> attach_hooks();
    // Failed engine processes: a renderer that ended is reloaded once, one that stopped answering gets
    // the user's choice (unresponsive_page_message), a browser process asks the window for a rebuild
    // (rebuild_webview_message).
    void attach_recovery();
    void recover(wv2::ProcessFailedKind kind) noexcept;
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
    CrashRecovery m_recovery;
    // The open question about a page that stopped answering, while it is shown.
    HWND m_question = nullptr;
    bool m_asking = false;
    // Shared with every handler we give the engine, which may outlive this object.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace korvid::shell::win32
