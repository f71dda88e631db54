// The navigation policy of a WebKit web view: every navigation the engine asks about (decide-policy),
// attributed (attribution.h) and decided by the navigation hook, at every stage the engine lets the
// client decide it: as it starts, when the module stops its top-level request (a failure with the
// stopped address), when its answer arrives, and when the engine refused it before asking. New-window
// requests go to the popup hook.
#pragma once

#include "opener/opener.h"
#include "shell/window.h"

#include <webkit/webkit.h>

#include <optional>
#include <string>

namespace korvid::shell::gtk {

// Connects the hooks to `view`, which owns them from then on. An empty hook keeps the engine's default
// for its kind of request; a new-window request never opens a window either way. With a rule the view
// takes the module's reports and decides by whose each navigation is; without one every navigation is
// taken for the window's. A frame's mail, telephone or message address the user clicked is offered to
// the desktop through `opener` once the user agrees.
void attach_navigation_policy(WebKitWebView* view, NavigationHook on_navigation, PopupHook on_new_window,
                              std::optional<policy::Rule> rule, opener::Opener opener);

// For the view's one decide-policy handler: each answers the decision and returns true, or leaves it.
// A navigation of the window's or a frame's: always answered.
[[nodiscard]] bool decide_navigation_action(WebKitWebView* view, WebKitPolicyDecision* decision);
// A link or form aimed at a new window: always answered (denied).
[[nodiscard]] bool decide_new_window_action(WebKitWebView* view, WebKitPolicyDecision* decision);
// The answer to the window's own top-level load: refused unless the window shows its address.
[[nodiscard]] bool decide_window_response(WebKitWebView* view, WebKitPolicyDecision* decision);
// Whether the user started the navigation whose answer has arrived for `address` (each action of the
// user's starts one navigation: asked once per answer).
[[nodiscard]] bool answered_by_user(WebKitWebView* view, const char* address);

// For the view's handlers, first: the window's load has started (attribution learns it); a failed load
// the policy settles itself (a request the module stopped, a redirect the engine refused): true.
void policy_load_changed(WebKitWebView* view, WebKitLoadEvent event);
[[nodiscard]] bool policy_load_failed(WebKitWebView* view, WebKitLoadEvent event, const char* failing_uri,
                                      GError* error);
// Sends the window to `uri`, or loads its page again, as the client's own navigation: decided as the
// window's, by the navigation hook, like every other.
void load_in_window(WebKitWebView* view, const std::string& uri);
void reload_window(WebKitWebView* view, bool bypass_cache = false);

// Has every web process of `context` load the client's module with `rule`, when the module is installed
// beside the client. Before the context starts its first web process.
void load_module(WebKitWebContext* context, const policy::Rule& rule);

// Lets the pages of `settings` announce their navigations to the module (the Navigation API, which
// Chromium-based engines offer pages too).
void enable_navigation_announcements(WebKitSettings* settings);

} // namespace korvid::shell::gtk
