/*
 * Converts text in both directions: to_wide leaves the decoding to the system, while to_utf8 pairs
 * surrogates itself and encodes through append_utf8.
 */
#include "opener/win32_text.h"

#include "base/utf8.h"

#include <windows.h>

namespace korvid::opener {

std::wstring to_wide(std::string_view utf8) {
    // MultiByteToWideChar treats a zero length as an error, so empty text never reaches it.
    if (utf8.empty()) {
        return {};
    }
    // Without a buffer this call only measures; the second one fills. The explicit size keeps a
    // terminator out of the count.
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string to_utf8(std::wstring_view wide) {
    // Decoded by hand so that an unpaired surrogate reliably becomes U+FFFD.
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t unit = static_cast<char16_t>(wide[i]);
        // A high surrogate in last place fails the bounds test and falls through to the
        // replacement branch.
        if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < wide.size() && wide[i + 1] >= 0xdc00 &&
            wide[i + 1] <= 0xdfff) {
            append_utf8(out,
                        0x10000 + ((unit - 0xd800) << 10) + (static_cast<char32_t>(wide[i + 1]) - 0xdc00));
            ++i;
        } else if (unit >= 0xd800 && unit <= 0xdfff) {
            append_utf8(out, 0xfffd);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

} // namespace korvid::opener
