/*
 * Words an error code as text, with or without a system message. os_error_from_message shortens,
 * decodes, trims and re-encodes the message, then leaves the final wording to os_error_text; bad
 * UTF-16 and a failed lookup get wordings of their own that still carry the code.
 */
#include "opener/os_error.h"

#include "base/utf8.h"

#include <optional>

namespace korvid::opener {
namespace {

constexpr std::string_view os_error_infix = " (os error ";
constexpr std::string_view lookup_failed_prefix = "OS Error ";
constexpr std::string_view lookup_failed_infix = " (FormatMessageW() returned error ";
constexpr std::string_view invalid_utf16_infix = " (FormatMessageW() returned invalid UTF-16)";

// Unicode White_Space, the set that a trailing-space trim removes (line breaks included).
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

// Strict UTF-16: an unpaired surrogate makes the whole text invalid.
std::optional<std::u32string> decode_utf16(std::u16string_view units) {
    std::u32string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t unit = units[i];
        if (unit >= 0xd800 && unit <= 0xdbff) {
            // The bounds test comes first, so a high surrogate in last place is rejected without
            // reading past the end.
            if (i + 1 >= units.size() || units[i + 1] < 0xdc00 || units[i + 1] > 0xdfff) {
                return std::nullopt;
            }
            // Each half carries ten bits: 0xd83d 0xde00 gives 0x10000 + 0xf400 + 0x200 = 0x1f600.
            // The low half is then skipped, or the next pass would reject it as unpaired.
            out += 0x10000 + ((unit - 0xd800) << 10) + (char32_t{units[i + 1]} - 0xdc00);
            ++i;
        } else if (unit >= 0xdc00 && unit <= 0xdfff) {
            return std::nullopt;
        } else {
            out += unit;
        }
    }
    return out;
}

} // namespace

std::string os_error_text(std::string_view message, std::int32_t code) {
    std::string out(message);
    out += os_error_infix;
    // Printed signed, so a code with the top bit set comes out negative: 0x80004005 reads
    // -2147467259.
    out += std::to_string(code);
    out += ')';
    return out;
}

std::string os_error_from_message(std::int32_t code, std::u16string_view message) {
    message = message.substr(0, os_message_limit);
    auto decoded = decode_utf16(message);
    if (!decoded) {
        return std::string(lookup_failed_prefix) + std::to_string(code) + std::string(invalid_utf16_infix);
    }
    // With code 5, "Access is denied.\r\n" ends as "Access is denied. (os error 5)"; a message of
    // white space alone leaves just the suffix.
    while (!decoded->empty() && is_white_space(decoded->back())) {
        decoded->pop_back();
    }
    std::string text;
    for (char32_t c : *decoded) {
        append_utf8(text, c);
    }
    return os_error_text(text, code);
}

std::string os_error_lookup_failed(std::int32_t code, std::int32_t lookup_error) {
    return std::string(lookup_failed_prefix) + std::to_string(code) + std::string(lookup_failed_infix) +
           std::to_string(lookup_error) + ')';
}

} // namespace korvid::opener
