// The user-agent strings the client must announce, as its requirements give them, for the tests that
// check what the program exposes. Written once here; the product defines its own in config/main_window.h.
#pragma once

#include <string>

namespace korvid::expected {

// Exactly 129 characters.
inline const std::string windows_user_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36 KorvidApp/windows";
// The same shape, honest about the platform: 117 characters.
inline const std::string linux_user_agent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36 KorvidApp/linux";
// What --devmode appends to the copy the window is built from.
inline const std::string development_tag = " KorvidDev";

} // namespace korvid::expected
