// Text at the Windows boundary: the system's wide (UTF-16) strings and our UTF-8 ones. Windows builds
// only; the hand-off and the shell convert through these and nowhere else.
#pragma once

#include <string>
#include <string_view>

namespace korvid::opener {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
[[nodiscard]] std::wstring to_wide(std::string_view utf8);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
[[nodiscard]] std::string to_utf8(std::wstring_view wide);

} // namespace korvid::opener
