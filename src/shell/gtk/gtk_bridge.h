// The script bridge of a GTK web view: the page scripts in every document, and the message handler
// that answers every bridge request with its refusal.
#pragma once

#include "config/security.h"

#include <webkit/webkit.h>

namespace korvid::shell::gtk {

// Adds the page scripts to every document the view creates, whatever its origin and in every frame,
// and answers every bridge request with its refusal under `grants`. The link-click interception is
// left out when `link_click_interception` is false; the global API object when `global_api` is.
void attach_bridge(WebKitWebView* view, const config::GrantTables& grants, bool link_click_interception,
                   bool global_api);

} // namespace korvid::shell::gtk
