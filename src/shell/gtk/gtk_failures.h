// The window's own error pages on WebKitGTK: for a load of the window that failed, an empty server
// error, and a web process that ended twice in a short time (the first time, the page is reloaded).
#pragma once

#include "policy/navigation.h"
#include "shell/recovery.h"

#include <webkit/webkit.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid::shell::gtk {

// What an error page says, and the one address its button loads again.
struct ErrorPage {
    FailureKind kind;
    std::string address;
    std::string detail;                    // the engine's own words about the failure, if any
    std::vector<std::string_view> reasons; // why a certificate was not trusted
    unsigned status = 0;                   // the HTTP status of a server error
};

// The page as a complete HTML document. Its button loads `page.address` again, as a navigation of the
// window like any other; nothing of the failure is taken from the network.
[[nodiscard]] std::string error_page_html(const ErrorPage& page);

// The reasons a certificate check gave, one text per reason.
[[nodiscard]] std::vector<std::string_view> certificate_reasons(GTlsCertificateFlags errors);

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
