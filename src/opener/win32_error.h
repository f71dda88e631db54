// The text of a Windows error code as the hand-off reports it, "{message} (os error {code})", looked up
// in the system message table. Windows builds only; the shell uses it for its own I/O errors too.
#pragma once

#include <cstdint>
#include <string>

namespace korvid::opener {

[[nodiscard]] std::string win32_error_text(std::uint32_t code);

} // namespace korvid::opener
