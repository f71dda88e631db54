// Scripts the shell adds to every document the web view creates, whatever its origin, in this order:
// the bridge's internal object, the link-click interception, then the global API object.
//
// Bridge protocol (page -> shell): a JSON text {"id": <number>, "cmd": "<request name>", ...} posted to
// the platform's message channel (WebKit: the "korvid" script message handler, with reply; WebView2:
// chrome.webview.postMessage). Shell -> page: the reply {"id": <number>, "error": "<text>"} (WebKit:
// as the handler's reply value; WebView2: PostWebMessageAsJson). Every request is refused, so every
// reply carries an error.
#pragma once

#include <array>
#include <string_view>

namespace korvid::shell {

// The name of the WebKit script message handler that carries bridge requests.
inline constexpr std::string_view bridge_handler_name = "korvid";

// The three scripts, in the order in which they must be injected.
[[nodiscard]] const std::array<std::string_view, 3>& page_scripts() noexcept;

} // namespace korvid::shell
