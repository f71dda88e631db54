// What the client's web-process module and the web view agree on. WebKitGTK asks the web view about
// every navigation, a frame's as well as the window's, without saying which, so the decision is
// taken in two places:
//  - the web view lets a navigation go ahead that it cannot settle alone: one to an address the window
//    does not stay on but a frame could show (gtk_policy.cpp says which), unless it is a link click in
//    the window's own document (the module reports clicks on links inside frames);
//  - the module, in the web process, sees each request just before it is sent and knows then whether
//    it is the window's own document. A top-level request to an address the window does not stay on is
//    rewritten to `stopped_prefix` + the address: nothing is sent, the window keeps its page, and the web
//    view learns of it from the failed load and asks the navigation hook then.
// Frames load without the hook being asked.
#pragma once

#include "shell/window.h"
#include "url/url.h"

#include <string_view>

namespace korvid::shell::gtk::guard {

// Sent by the module to the web view of each page it guards; until it arrives the web view settles
// every navigation itself, as if each were the window's.
inline constexpr std::string_view ready_message = "korvid.top-level-guard.ready";

// Sent by the module, with the address as a string, when a link is clicked inside a frame: a link
// click to that address that WebKit asks about next is left to the module like any frame navigation
// (a target=_top link is then stopped by the module). Clicks in the window's own document are never
// reported, so the window's link clicks stay settled at once.
inline constexpr std::string_view frame_link_message = "korvid.top-level-guard.frame-link";

// Not a scheme WebKit can load: a request rewritten to it fails before anything is sent.
inline constexpr std::string_view stopped_prefix = "korvid-stopped:";

// Whether the window stays on `uri`, an address as the engine gives it (null or unparsable: no).
[[nodiscard]] inline bool window_stays_on(const char* uri, std::string_view host) {
    auto url = url::Url::parse(uri != nullptr ? uri : "");
    return url && is_https_on(*url, host);
}

// The module's folder, relative to the folder holding the client: installed, then in the build tree.
inline constexpr std::string_view module_folders[] = {"../lib/korvid/web-process", "web-process"};

} // namespace korvid::shell::gtk::guard
