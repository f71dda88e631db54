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

} // namespace korvid::shell::gtk
