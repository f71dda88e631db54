// A mail, telephone or message address the user clicked where the window cannot tell that its own
// document asked (a frame's, or one nothing attributes): asked about in the window first, as browsers
// ask before they let a page open another program.
#pragma once

#include "opener/opener.h"

#include <webkit/webkit.h>

#include <string>

namespace korvid::shell::gtk {

// When `address` is a mail, telephone or message address, asks the user in the window holding `view`
// whether to open it, and hands it to the desktop through `opener` on yes. Any other address: nothing.
void offer_to_desktop(WebKitWebView* view, const std::string& address, const opener::Opener& opener);

} // namespace korvid::shell::gtk
