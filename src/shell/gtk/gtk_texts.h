// Every text the GTK shell shows its user or reports of its own, in plain English, in one place: the
// start-up failures and answers to pages as they appear, and what the user reads, ready for translation.
#pragma once

#include <string_view>

namespace korvid::shell::gtk::texts {

// No display: "cannot open a display: ..." when none is named, otherwise the displays tried, as in
// "cannot open display WAYLAND_DISPLAY=wayland-0 or DISPLAY=:0".
inline constexpr std::string_view no_display_set =
    "cannot open a display: neither WAYLAND_DISPLAY nor DISPLAY is set";
inline constexpr std::string_view cannot_open_display = "cannot open display";
inline constexpr std::string_view wayland_display_is = " WAYLAND_DISPLAY=";
inline constexpr std::string_view display_alternative = " or";
inline constexpr std::string_view x11_display_is = " DISPLAY=";

// A start-up pass or setup hook that threw something other than a standard exception.
inline constexpr std::string_view unknown_error = "unknown error";

// Window builder: "{}" stands for the label.
inline constexpr std::string_view label_taken = "a window with label `{}` already exists";
inline constexpr std::string_view local_content_start_unsupported =
    "local content is not served by the GTK shell";

// The answer to a bridge message that is not the bridge's wire format.
inline constexpr std::string_view malformed_bridge_request = "invalid bridge request";
// The answer to a request on the local content scheme that no asset serves.
inline constexpr std::string_view no_local_content = "no local content here";

// A frame's mail, telephone or message address that the user clicked.
inline constexpr std::string_view open_in_mail = "Open this address in your mail application?";
inline constexpr std::string_view open_in_phone = "Open this address in your phone application?";
inline constexpr std::string_view open_in_messages = "Open this address in your messages application?";
inline constexpr std::string_view open_button = "Open";
inline constexpr std::string_view cancel_button = "Cancel";

// A web view that cannot start: "failed to create webview: " and the reason.
inline constexpr std::string_view create_webview_failed = "failed to create webview: ";

} // namespace korvid::shell::gtk::texts
