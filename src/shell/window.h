// Window and web-view descriptions: what the shell's builders take from a window record. Platform-free
// values; each backend maps them onto its own toolkit.
#pragma once

#include "base/result.h"
#include "config/window_record.h"
#include "url/url.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvid::shell {

class App;

// What the window builder takes from a record: only the fields some backend applies. No backend applies
// the record's other window fields (transparency, shadow, theme, effects, background colour, class
// name, overflow rule, all workspaces), which the compiled record leaves at their defaults; they stop
// at the builder. A parent window is refused by the builder (window_from_record).
struct WindowDescription {
    std::string label;
    std::string title;
    double width = 800; // content size, logical pixels
    double height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<config::LogicalPosition> position; // only when both x and y are present
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_top = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool no_redirection_bitmap = false;
};

enum class NavigationDecision { allow, refuse };

// True for exactly the addresses a window showing `host` stays on: HTTPS with that host, compared
// byte for byte (port, credentials, path, query and fragment play no part).
[[nodiscard]] inline bool is_https_on(const url::Url& url, std::string_view host) noexcept {
    const auto url_host = url.host();
    return url.scheme() == "https" && url_host && *url_host == host;
}
// The three answers a shell accepts to a new-window request: let the engine open its own window, open
// it in a window the program supplies, or deny it. The client only ever denies.
enum class PopupAnswer { allow, supply_window, deny };
// The window features a page asked for. The client never reads them.
struct WindowFeatures {
    std::optional<double> x, y, width, height;
};

// Called before every top-level navigation (first load, links, forms, script, server redirects).
using NavigationHook = std::function<NavigationDecision(const url::Url&)>;
// Called for every new-window request with an address the shell could parse.
using PopupHook = std::function<PopupAnswer(url::Url, WindowFeatures)>;

// What the web-view builder takes from a record: only the fields some backend applies. The record's
// other web-view fields stop at the builder: developer tools, which every backend keeps off whatever a
// record says, and transparency, background colour and throttling, effects, first-mouse, the HTTPS
// scheme for local content and link previews, which no backend applies.
struct WebviewDescription {
    std::string label;
    config::WebviewUrl url;
    std::optional<std::string> user_agent;
    std::optional<std::string> additional_browser_args;
    std::optional<url::Url> proxy_url;
    std::optional<std::string> data_directory;
    bool drag_drop_enabled = true;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool javascript_disabled = false;
    bool general_autofill_enabled = true;
    config::ScrollBarStyle scroll_bar_style = config::ScrollBarStyle::default_style;
    NavigationHook on_navigation; // empty: every navigation allowed
    // Set when `on_navigation` allows exactly the HTTPS addresses on this host (is_https_on). An engine
    // that can't tell a frame's navigation from the window's before it starts (WebKitGTK) then lets
    // frames load anywhere without asking the hook, and stops a top-level load that goes elsewhere just
    // before its request, asking the hook at that point.
    std::optional<std::string> navigation_host;
    PopupHook on_new_window; // empty: the engine's default
};

[[nodiscard]] Result<WindowDescription> window_from_record(const config::WindowRecord& record, App& app);
[[nodiscard]] WebviewDescription webview_from_record(const config::WindowRecord& record);

} // namespace korvid::shell
