// The policy signals of a WebKit web view, translated into the shell's navigation and popup hooks:
// decide-policy (navigation and new-window actions) and create (script requests for a window).
#pragma once

#include "shell/window.h"

#include <webkit/webkit.h>

#include <optional>
#include <string>

namespace korvid::shell::gtk {

// Connects both hooks to `view`, which owns them from then on. An empty hook keeps the engine's default
// for its kind of request; a new-window request never opens a window either way.
// With a navigation host the view also takes the top-level guard's reports (top_level_guard.h).
void connect_policy_hooks(WebKitWebView* view, NavigationHook on_navigation, PopupHook on_new_window,
                          std::optional<std::string> navigation_host);

// Has every web process of `context` load the client's top-level guard for `navigation_host`, when the
// guard's module is installed beside the client. Before the context starts its first web process.
void load_top_level_guard(WebKitWebContext* context, const std::string& navigation_host);

} // namespace korvid::shell::gtk
