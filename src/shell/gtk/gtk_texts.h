// Every text the Linux client shows its user, in plain English, in one place for translation.
#pragma once

#include <string_view>

namespace korvid::shell::gtk::texts {

// A frame's mail, telephone or message address that the user clicked.
inline constexpr std::string_view open_in_mail = "Open this address in your mail application?";
inline constexpr std::string_view open_in_phone = "Open this address in your phone application?";
inline constexpr std::string_view open_in_messages = "Open this address in your messages application?";
inline constexpr std::string_view open_button = "Open";
inline constexpr std::string_view cancel_button = "Cancel";

} // namespace korvid::shell::gtk::texts
