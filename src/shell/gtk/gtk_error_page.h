// The window's own error page: a complete HTML document saying what failed, with one button that loads
// the failed address again.
#pragma once

#include "shell/recovery.h"

#include <gio/gio.h>

#include <string>
#include <string_view>
#include <vector>

namespace korvid::shell::gtk {

// What an error page says, and the one address its button loads again.
struct ErrorPage {
    FailureKind kind;
    std::string address;
    std::string detail;                    // the engine's own words about the failure, if any
    std::vector<std::string_view> reasons; // why a certificate was not trusted
    unsigned status = 0;                   // the HTTP status of a server error
};

// The page as a complete HTML document. Its button loads `page.address` again, as a navigation of the
// window like any other; nothing of the failure is taken from the network.
[[nodiscard]] std::string error_page_html(const ErrorPage& page);

// The reasons a certificate check gave, one text per reason.
[[nodiscard]] std::vector<std::string_view> certificate_reasons(GTlsCertificateFlags errors);

} // namespace korvid::shell::gtk
