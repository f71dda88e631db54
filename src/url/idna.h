// UTS #46 ToASCII, provided per platform: ICU on Linux (idna_icu.cpp), the system's IdnToAscii on
// Windows (idna_win32.cpp).
#pragma once

#include <string>
#include <string_view>

namespace korvid::url::detail {

// https://www.unicode.org/reports/tr46/#ToASCII with the URL Standard's flags: CheckHyphens false,
// CheckBidi true, CheckJoiners true, UseSTD3ASCIIRules false, Transitional_Processing false,
// VerifyDnsLength false, IgnoreInvalidPunycode false. `domain` is valid UTF-8 and contains at least one
// non-ASCII code point. Appends the result to `out`; false on any error the flags do not ignore.
[[nodiscard]] bool uts46_to_ascii_append(std::string_view domain, std::string& out);

} // namespace korvid::url::detail
