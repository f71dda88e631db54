// A page that stops answering: a notice at the top of the window with Wait and Reload, while the web
// view's process does not answer the engine, gone by itself once it answers again.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace korvid::shell::gtk {

// Watches `view` (shown in `window`) for as long as it lives. Costs nothing while the page answers: the
// engine reports the change, nothing is polled.
void watch_responsiveness(GtkWindow* window, WebKitWebView* view);
// For the view's web-process-terminated handler: a process that ended is no longer stuck.
void responsiveness_process_ended(WebKitWebView* view);

} // namespace korvid::shell::gtk
