// The window's own error pages on WebKitGTK: for a load of the window that failed, an empty server
// error, and a web process that ended twice in a short time (the first time, the page is reloaded).
#pragma once

#include "policy/navigation.h"
#include "shell/recovery.h"

#include <webkit/webkit.h>

#include <optional>

namespace korvid::shell::gtk {

// Shows the error pages in `view`. With a rule, pages are shown only for addresses the window shows;
// other failures keep the engine's handling.
void show_error_pages(WebKitWebView* view, std::optional<policy::Rule> rule);

// For the view's handlers, after the navigation policy's (a failure the policy settles itself never
// reaches these): a failed load gets its error page (true: handled); a load's progress starts and ends
// the automatic retry; a web process that ended is recovered from or shown.
[[nodiscard]] bool error_pages_load_failed(WebKitWebView* view, const char* failing_uri, GError* error);
void error_pages_load_changed(WebKitWebView* view, WebKitLoadEvent event);
void error_pages_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason);

// For the view's one decide-policy handler, after the policy: the answer to the window's own load is a
// server error without a body (its length given), which would leave the window blank. Refuses it (the
// load fails, and the error page takes its place) and returns true; false leaves the decision.
[[nodiscard]] bool refuse_empty_server_error(WebKitWebView* view, WebKitPolicyDecision* decision);

} // namespace korvid::shell::gtk
