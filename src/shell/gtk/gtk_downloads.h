// Downloads of a web view, as WebView2's download UI has them: into the user's download folder under a
// name of their own, with progress, a way to cancel, and a notice of the outcome in the window.
#pragma once

#include "opener/opener.h"
#include "policy/navigation.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

namespace korvid::shell::gtk {

// Takes over the downloads `view` starts, showing their notices in `window`. Only the downloads the
// service may write (downloads::is_services_own, under `rule`) are written; the others are cancelled
// before anything reaches the disk. Files are opened and folders shown through `opener`.
void attach_downloads(GtkWindow* window, WebKitWebView* view, const opener::Opener& opener,
                      policy::Rule rule);

// For the view's one decide-policy handler, before the navigation policy: a link to a blob: or data:
// document of the service's own page is a download, as other engines treat it (an <a download>), not a
// navigation. Answers `decision` with a download and returns true; anything else is left.
[[nodiscard]] bool take_link_as_download(WebKitWebView* view, WebKitPolicyDecision* decision,
                                         WebKitNavigationAction* action);

// For the view's one decide-policy handler, after the navigation policy and the error pages: an answer
// that is an attachment, or of a type the engine cannot show, becomes a download, as in WebView2
// (WebKit's default drops the second kind); whether it is written is decided as it starts.
// `user_started`: the user started the navigation this is the answer to.
[[nodiscard]] bool take_response_as_download(WebKitWebView* view, WebKitPolicyDecision* decision,
                                             bool user_started);

// For the view's context-menu handler: the engine's items that save a link, image, video or audio
// silently become ones that ask where (Save As). Never stops the menu.
[[nodiscard]] bool downloads_context_menu(WebKitWebView* view, WebKitContextMenu* menu,
                                          WebKitHitTestResult* hit);

} // namespace korvid::shell::gtk
