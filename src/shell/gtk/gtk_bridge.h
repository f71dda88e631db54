// The page-facing parts of a GTK web view: the page scripts and the script bridge that refuses every
// request, the local content origin, the drop takeover and the theme follow-up.
#pragma once

#include "config/config.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string_view>

namespace korvid::shell::gtk {

// The scheme and host of the local content origin ("korvid://localhost/...").
inline constexpr std::string_view local_content_scheme = "korvid";
inline constexpr std::string_view local_content_host = "localhost";

// Adds the page scripts to every document the view creates, whatever its origin and in every frame,
// and answers every bridge request with its refusal under `grants`. The link-click interception is
// left out when `link_click_interception` is false; the global API object when `global_api` is.
void attach_bridge(WebKitWebView* view, const config::GrantTables& grants, bool link_click_interception,
                   bool global_api);

// Serves `assets` on the local content origin of `context` (once per context). Nothing navigates there
// by itself: the navigation hook refuses the scheme.
void serve_local_content(WebKitWebContext* context, const config::EmbeddedAssets& assets);

// Files dragged in from other programs reach neither the engine (which would open them) nor the page.
void take_over_drops(GtkWidget* window);

// Web views follow the desktop's light or dark preference from the settings portal too, not only the
// theme GTK reads itself (once per process).
void follow_desktop_theme();

} // namespace korvid::shell::gtk
