// The text of an operating-system error, as the hand-off reports it: "{message} (os error {code})".
// Pure functions over the message table's output, so the Linux tests check the Windows wording too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvid::opener {

// The most UTF-16 units of a system message that are kept (the size of the lookup buffer).
inline constexpr std::size_t os_message_limit = 2048;

// "{message} (os error {code})" for a message that is already text.
[[nodiscard]] std::string os_error_text(std::string_view message, std::int32_t code);

// From a successful message-table lookup (FormatMessageW's buffer and the count it returned): keeps at
// most os_message_limit units, drops white space and line breaks at the end, and decodes the rest.
// A message that is not valid UTF-16 yields "OS Error {code} (FormatMessageW() returned invalid UTF-16)".
[[nodiscard]] std::string os_error_from_message(std::int32_t code, std::u16string_view message);

// When the lookup itself failed with error `lookup_error`:
// "OS Error {code} (FormatMessageW() returned error {lookup_error})".
[[nodiscard]] std::string os_error_lookup_failed(std::int32_t code, std::int32_t lookup_error);

} // namespace korvid::opener
