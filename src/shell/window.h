// Window and web-view descriptions: what the shell's builders take from a window record. Platform-free
// values; each backend maps them onto its own toolkit.
#pragma once

#include "base/result.h"
#include "config/window_record.h"
#include "policy/navigation.h"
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

// The answers a shell accepts to a new-window request: let the engine open its own window, or deny it.
// The client only ever denies.
enum class PopupAnswer { allow, deny };
// The window features a page asked for. The client never reads them.
struct WindowFeatures {
    std::optional<double> x, y, width, height;
};

// Called for every navigation the engine asks about, at every stage a backend decides it, with what is
// known of it (policy/navigation.h). Answers with the verdict, having handed the address off first when
// the verdict says so; the backend acts on the verdict (and asks the user, for `ask`).
using NavigationHook = std::function<policy::Verdict(const policy::Facts&)>;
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
    // The rule `on_navigation` decides by. An engine that asks about frames' navigations too, without
    // saying whose they are (WebKitGTK), has its own processes stop a top-level request the rule does
    // not show before it leaves, and asks the hook then; without a rule every navigation it asks about
    // is taken for the window's.
    std::optional<policy::Rule> navigation_rule;
    PopupHook on_new_window; // empty: the engine's default
};

[[nodiscard]] Result<WindowDescription> window_from_record(const config::WindowRecord& record, App& app);
[[nodiscard]] WebviewDescription webview_from_record(const config::WindowRecord& record);

} // namespace korvid::shell
