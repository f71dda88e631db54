// Downloads of a web view, as WebView2's download UI has them: into the user's download folder under a
// name of their own, with progress, a way to cancel, and a notice of the outcome in the window.
#pragma once

#include "opener/opener.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

namespace korvid::shell::gtk {

// Takes over the downloads `view` starts, showing their notices in `window`. Only downloads the
// service's own page starts (downloads::is_services_own for `service_host`) are written; the others are
// cancelled before anything reaches the disk. Files are opened and folders shown through `opener`.
// Connect after the navigation policy's handlers: this takes the response decisions the policy leaves.
void attach_downloads(GtkWindow* window, WebKitWebView* view, const opener::Opener& opener,
                      std::string service_host);

// A link the window follows to a blob: or data: document of the service's own page is a download, as
// other engines treat it (an <a download>), not a navigation: answers `decision` with a download and
// says so. Anything else is left to the navigation policy. For web views attach_downloads took over.
[[nodiscard]] bool take_link_as_download(WebKitWebView* view, WebKitPolicyDecision* decision,
                                         WebKitNavigationAction* action);

} // namespace korvid::shell::gtk
