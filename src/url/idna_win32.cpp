// UTS #46 ToASCII over the system's IdnToAscii (normaliz.dll).
// NOTE: Windows implements IDNA2008 with the UTS #46 mapping, but it applies its own length and hyphen
// rules, which the URL Standard turns off. Names that differ only in those respects (labels longer than 63
// bytes, empty labels, "--" in the third and fourth position) may fail here while they succeed with ICU.
// Every ASCII domain, which is what the navigation policy compares, never reaches this layer.
#include "url/idna.h"

#include <windows.h>

#include <climits>
#include <string>

namespace korvid::url::detail {

bool uts46_to_ascii_append(std::string_view domain, std::string& out) {
    if (domain.empty() || domain.size() > INT_MAX / 4) {
        return false;
    }
    const int wide_length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, domain.data(),
                                                static_cast<int>(domain.size()), nullptr, 0);
    if (wide_length <= 0) {
        return false;
    }
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, domain.data(), static_cast<int>(domain.size()),
                            wide.data(), wide_length) != wide_length) {
        return false;
    }
    // No IDN_ALLOW_UNASSIGNED (unassigned code points are disallowed in UTS #46) and no
    // IDN_USE_STD3_ASCII_RULES (UseSTD3ASCIIRules is false).
    const int ascii_length = IdnToAscii(0, wide.data(), wide_length, nullptr, 0);
    if (ascii_length <= 0) {
        return false;
    }
    std::wstring ascii(static_cast<std::size_t>(ascii_length), L'\0');
    if (IdnToAscii(0, wide.data(), wide_length, ascii.data(), ascii_length) != ascii_length) {
        return false;
    }
    for (const wchar_t c : ascii) {
        if (c >= 0x80) {
            return false;
        }
        out += static_cast<char>(c);
    }
    return true;
}

} // namespace korvid::url::detail
