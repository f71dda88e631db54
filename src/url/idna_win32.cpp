// UTS #46 ToASCII over the system's IdnToAscii (normaliz.dll).
// NOTE: IdnToAscii is not UTS #46 with the URL Standard's flags, and what it does depends on the Windows
// version (Wine's follows IDNA2003): it may apply DNS length and hyphen rules that the standard turns off
// (labels over 63 bytes, empty labels, "--" in the third and fourth position then fail) and may skip the
// Bidi check. The deviation guard below keeps the one difference that could turn a name into another
// name out. ASCII domains, which is what the engine hands the navigation policy, never reach this layer.
#include "url/idna.h"

#include <windows.h>

#include <climits>
#include <string>

namespace korvid::url::detail {
namespace {

// The code points that UTS #46 treats differently in transitional processing (IDNA2003 compatibility):
// ß, ς, ZWNJ and ZWJ, which transitional processing maps to "ss", "σ" and nothing, and ẞ, which older
// mapping tables map to "ss". Which processing IdnToAscii applies depends on the Windows version (Wine's
// maps ß to "ss"), so a name with one of them could come out as a different name than the engine's.
// NOTE: Such names fail here instead: a failure is a refusal, never a wrong host.
[[nodiscard]] bool has_deviation(const std::wstring& name) {
    for (const wchar_t c : name) {
        if (c == 0x00DF || c == 0x03C2 || c == 0x200C || c == 0x200D || c == 0x1E9E) {
            return true;
        }
    }
    return false;
}

} // namespace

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
    if (has_deviation(wide)) {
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
