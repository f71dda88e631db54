// What the client's web-process module and the web view agree on.
//
// WebKitGTK asks the web view about every navigation (decide-policy), a frame's as well as the window's,
// without saying which. The decision must be taken then, before anything of the navigation happens: a
// top-level navigation that has started stops every request its page still has in flight. So the
// module, which runs in each web process, tells the web view beforehand what it sees there:
//  - every navigation a document starts (the Navigation API's navigate event, which fires in the
//    navigating frame before the engine asks the web view), with whether it is the window's or a
//    frame's, and what became of it when it ended before the engine asked;
//  - every link clicked inside a frame, with whether it leaves into the window (target _top, or _parent
//    of a frame of the window);
// and these messages reach the web view before the engine's own question about the same navigation
// (both travel in order on the one connection between the web process and the view).
// Navigations no document announces (a frame's first load, one a cross-origin document starts, a server
// redirect) are settled by the web view from what it knows (gtk_policy.cpp). As the last line, the module
// sees each request just before it leaves the process and knows then whether it is the window's own
// document: a top-level request to an address the window does not stay on is rewritten to
// `stopped_prefix` + the address, so nothing is sent, and reported at once.
#pragma once

#include "shell/window.h"
#include "url/url.h"

#include <string_view>

namespace korvid::shell::gtk::guard {

// Module -> view. Sent once per page when the module is in place. Until it arrives the web view settles
// every navigation as the window's. Documents announce their navigations when the web view's settings
// offer pages the Navigation API (gtk_policy.h).
inline constexpr std::string_view ready_message = "korvid.guard.ready";
// Module -> view, (tbs): a sequence number, whether the navigating frame is the window's, the address.
inline constexpr std::string_view navigate_message = "korvid.guard.navigate";
// Module -> view, (t): the announced navigation with that sequence number will not start after all: the
// page took it back.
inline constexpr std::string_view withdraw_message = "korvid.guard.withdraw";
// Module -> view, (t): the announced navigation was replaced by a later one before the engine asked
// about it. Other engines ask about such a navigation as it starts; it is decided now.
inline constexpr std::string_view abandon_message = "korvid.guard.abandon";
// Module -> view, (sb): a link clicked inside a frame, and whether it opens in the window.
inline constexpr std::string_view frame_link_message = "korvid.guard.frame-link";
// Module -> view, (s): a top-level request the module stopped before it left the process.
inline constexpr std::string_view stopped_message = "korvid.guard.stopped";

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
