// The policy signals of a WebKit web view, translated into the shell's navigation and popup hooks:
// decide-policy (navigation and new-window actions, responses) and create (script requests for a
// window), with what the client's web-process module reports (top_level_guard.h) telling the window's
// navigations from its frames'.
#pragma once

#include "opener/opener.h"
#include "shell/window.h"

#include <webkit/webkit.h>

#include <optional>
#include <string>

namespace korvid::shell::gtk {

// Connects both hooks to `view`, which owns them from then on. An empty hook keeps the engine's default
// for its kind of request; a new-window request never opens a window either way.
// With a navigation host the view also takes the web-process module's reports, and frames load without
// the navigation hook being asked; a frame's mail, telephone or message address that the user clicked is
// offered to the desktop through `opener` after the user agrees, as browsers do.
void connect_policy_hooks(WebKitWebView* view, NavigationHook on_navigation, PopupHook on_new_window,
                          std::optional<std::string> navigation_host, opener::Opener opener);

// Sends the window to `uri` as the client's own navigation: decided as the window's, by the navigation
// hook, like every other.
void load_in_window(WebKitWebView* view, const std::string& uri);

// Has every web process of `context` load the client's module for `navigation_host`, when the module is
// installed beside the client. Before the context starts its first web process.
void load_top_level_guard(WebKitWebContext* context, const std::string& navigation_host);

// Lets the pages of `settings` announce their navigations to the module (the Navigation API, which
// Chromium-based engines offer pages too).
void enable_navigation_announcements(WebKitSettings* settings);

} // namespace korvid::shell::gtk
