// Permission requests of a web view (notifications, location, camera, microphone, clipboard, ...): a
// prompt in the window naming the site and the permission, answers remembered per origin in the
// profile, the Permissions API told the same, and allowed notifications on the desktop.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

namespace korvid::shell::gtk {

// The file in the engine's data folder that holds the remembered answers (site_permissions.h).
inline constexpr const char* permissions_file_name = "korvid-permissions";

// Answers `view`'s permission requests and permission queries, prompting in `window`. Only origins on
// `service_host` (https) are ever asked or granted; any other is refused without a prompt.
void attach_permissions(GtkWindow* window, WebKitWebView* view, std::string service_host);
// For the view's load-changed handler: a new document in the window; what the old one asked is
// refused, and its prompt goes.
void permissions_load_changed(WebKitWebView* view, WebKitLoadEvent event);

} // namespace korvid::shell::gtk
