// UTS #46 ToASCII over ICU's UTS46 implementation.
#include "url/idna.h"

#include <unicode/uidna.h>

#include <climits>
#include <memory>

namespace korvid::url::detail {
namespace {

struct IdnaCloser {
    void operator()(UIDNA* idna) const noexcept { uidna_close(idna); }
};

// One immutable instance serves every thread: ICU's UIDNA is safe for concurrent use once opened.
const UIDNA* uts46() {
    static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        // CheckBidi, CheckJoiners and nontransitional processing on; UseSTD3ASCIIRules off.
        UIDNA* idna = uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? idna : nullptr);
    }();
    return instance.get();
}

// ICU always checks hyphens and DNS lengths; the URL Standard turns CheckHyphens and VerifyDnsLength off,
// so those findings are not errors here.
constexpr std::uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

} // namespace

bool uts46_to_ascii_append(std::string_view domain, std::string& out) {
    const UIDNA* idna = uts46();
    if (idna == nullptr || domain.size() > INT32_MAX / 4) {
        return false;
    }
    const std::size_t start = out.size();
    // ToASCII rarely grows a name by much; one retry covers the rest.
    std::size_t capacity = domain.size() + 64;
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(start + capacity);
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length =
            uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                   out.data() + start, static_cast<int32_t>(capacity), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            capacity = static_cast<std::size_t>(length);
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0) {
            out.resize(start);
            return false;
        }
        out.resize(start + static_cast<std::size_t>(length));
        return true;
    }
    out.resize(start);
    return false;
}

} // namespace korvid::url::detail
