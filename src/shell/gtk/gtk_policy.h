// The policy signals of a WebKit web view, translated into the shell's navigation and popup hooks:
// decide-policy (navigation and new-window actions) and create (script requests for a window).
#pragma once

#include "shell/window.h"

#include <webkit/webkit.h>

namespace korvid::shell::gtk {

// Connects both hooks to `view`, which owns them from then on. An empty hook keeps the engine's default
// for its kind of request; a new-window request never opens a window either way.
void connect_policy_hooks(WebKitWebView* view, NavigationHook on_navigation, PopupHook on_new_window);

} // namespace korvid::shell::gtk
